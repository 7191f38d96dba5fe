// Pop-up pick lists: the definition of a menu box and the loop that runs it.
#pragma once

#include <array>
#include <initializer_list>

#include "core/counted.h"
#include "screen/colours.h"

constexpr int kMaxPicks = 30;

/// How the picks are labelled.
enum MenuLabels : int {
  kLabelNone = 0,
  kLabelNumbers = 1,       ///< "1 ", "2 ", ...; digits 1-9 choose
  kLabelLetters = 2,       ///< "A ", "B ", ...; letters choose
  kLabelFunctionKeys = 3,  ///< "F1 ", "F2 ", ...; F1-F10 and digits 1-9 choose
  kLabelHotKeys = 4,       ///< no label; the first capital letter of a pick is its hot key
};

struct MenuSpec {
  Counted<40> title;     ///< first heading line, centred; empty: no line
  Counted<40> subtitle;  ///< second heading line; empty: no line
  std::array<Counted<40>, kMaxPicks> picks;
  int pickCount = 0;
  int columns = 1;  ///< picks side by side in one row
  int labels = kLabelNone;
  int left = 0;  ///< left column of the box; 0 centres it across the screen
  int top = 0;   ///< top row of the box; 0 centres it down the screen
  /// 0 none, 1 single, 2 double, 3 double sides with single top and bottom, 4 single sides
  /// with double top and bottom, 5 an upper-half-block top edge and a rule below without
  /// sides; 6-9 are 1-4; 5-9 cast a dark grey shadow to the left and below.
  int frame = 0;
  int titleFore = kWhite;       ///< headings, the highlighted pick and the hot keys
  int highlightBack = kBlue;    ///< background of the highlighted pick
  int normalFore = kBlack;      ///< the other picks
  int normalBack = kLightGrey;  ///< the box, the headings and the other picks
  int frameFore = kBlue;        ///< the frame and the pointer before the highlighted pick
  int margin = 0;               ///< blank columns between the frame and the picks on either side
  bool escAllowed = true;       ///< false: Esc moves to the last pick instead of leaving
};

/// The program's menus of one column at the left edge below the title: F-key labels, the
/// half-block frame with its shadow, white headings and a blue highlight; Esc leaves. The
/// caller gives the colours of the other picks and of the frame, and the margin.
MenuSpec LeftMenuSpec(const char* title, const char* subtitle,
                      std::initializer_list<const char*> picks, int normalFore, int normalBack,
                      int frameFore, int margin);

/// Where a menu box lies on the screen (columns and rows inclusive).
struct MenuBox {
  int left = 1;
  int top = 1;
  int right = 1;
  int bottom = 1;
  bool shadow = false;   ///< one column left of the box and one row below it
  int firstPickRow = 1;  ///< row of the first row of picks
  int pickColumn = 1;    ///< column of the pointer before the first column of picks
  int labelWidth = 0;    ///< characters of the label before each pick text
  int pickWidth = 0;     ///< characters of the longest pick text
};

MenuBox MenuGeometry(const MenuSpec& menu);

/// Shows the box with *pick highlighted (cut into 1..pickCount) and runs it until a pick is
/// chosen (*escaped false) or Esc leaves (*escaped true, *pick the highlighted one). With
/// removeAfter the screen beneath, shadow included, is restored on return. A menu without
/// picks returns at once, escaped, with *pick 0.
void RunMenu(const MenuSpec& menu, bool removeAfter, int* pick, bool* escaped);
