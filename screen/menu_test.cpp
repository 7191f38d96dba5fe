// Pick lists: box drawing for every frame and label style, keys, the mouse, and the screen
// beneath.
#include "screen/menu.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "screen/backend.h"
#include "screen/headless.h"
#include "screen/screen.h"
#include "tests/support/test_support.h"

namespace {

// Runs RunMenu with scripted input and checks the cells on the screen, the resulting pick and the
// escape flag. Drawing tests queue no key that ends the menu, so it runs out of input, ends with
// status 1 and leaves its box in the buffer to be read. Input tests queue their script first and
// expect a normal return, reported as -1. SmallSpec places the box at column 10, row 5 with a
// margin of 1 and five different colours, from which the expected positions and colours follow.
// Tests that loop over a table reset the shared screen state before each case.
MenuSpec SmallSpec(std::vector<const char*> picks) {
  MenuSpec menu;
  for (const char* pick : picks) menu.picks[static_cast<std::size_t>(menu.pickCount++)] = pick;
  menu.left = 10;
  menu.top = 5;
  menu.margin = 1;
  menu.titleFore = 14;
  menu.highlightBack = 4;
  menu.normalFore = 0;
  menu.normalBack = 3;
  menu.frameFore = 1;
  return menu;
}

// Holds the results of the latest run in pick and escaped, so that a test can check them after Run
// has returned.
class MenuTest : public ScreenTest {
 protected:
  /// Runs the menu from pick start; returns the exit status (-1 when the menu returned).
  int Run(const MenuSpec& menu, int start, bool removeAfter = false) {
    // Both results are set anew for each run; otherwise a value left by the case before could make
    // the next one pass.
    pick = start;
    escaped = false;
    // When the input runs out the menu ends the program; ExitStatusOf turns that into a status the
    // test can compare.
    return ExitStatusOf([&] { RunMenu(menu, removeAfter, &pick, &escaped); });
  }
  /// Shows the menu and leaves it waiting for a key that never comes.
  void Show(const MenuSpec& menu, int start) { ASSERT_EQ(Run(menu, start), 1); }

  char Ch(int x, int y) const { return Text(x, y, 1)[0]; }
  // The cast keeps codes above 127 positive: with a signed char, 218 would read as -38 and match
  // no expected code.
  int Code(int x, int y) const { return static_cast<unsigned char>(Text(x, y, 1)[0]); }

  // Goes in as the pick to start on and comes out as the chosen or last highlighted one.
  int pick = 0;
  bool escaped = false;
};

/// An extended key as the keyboard delivers it: 0, then the scan code.
std::string Extended(int scanCode) { return std::string(1, '\0') + static_cast<char>(scanCode); }
// Two bytes in the queue: a menu that took only the 0 would leave the scan code behind and
// KeysLeft would show it.
std::string Up() { return Extended(scan::kUp); }
std::string Down() { return Extended(scan::kDown); }
// Chooses the highlighted pick; scripts end with it where the keys before it only move the
// highlight or do nothing.
const std::string kEnter = "\r";

// Frames 6 to 9 repeat the lines of 1 to 4 and add the shadow, so both halves of the table carry
// the same codes and differ only in the last value.
TEST_F(MenuTest, LineFramesAndShadows) {
  struct Case {
    int frame;
    int topLeft, top, topRight, side, bottomLeft, bottom, bottomRight;
    bool shadow;
  } cases[] = {
      {1, 218, 196, 191, 179, 192, 196, 217, false}, {2, 201, 205, 187, 186, 200, 205, 188, false},
      {3, 214, 196, 183, 186, 211, 196, 189, false}, {4, 213, 205, 184, 179, 212, 205, 190, false},
      {6, 218, 196, 191, 179, 192, 196, 217, true},  {7, 201, 205, 187, 186, 200, 205, 188, true},
      {8, 214, 196, 183, 186, 211, 196, 189, true},  {9, 213, 205, 184, 179, 212, 205, 190, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("frame " + std::to_string(c.frame));
    // Cells drawn by the case before would otherwise stay and could hide a line that is missing
    // now.
    ResetScreenForTest();
    MenuSpec menu = SmallSpec({"One", "Two"});
    menu.frame = c.frame;
    // Box: columns 10-17 (frame, margin, pointer, 3 characters, margin, frame), rows 5-8.
    Show(menu, 1);
    EXPECT_EQ(Code(10, 5), c.topLeft);
    EXPECT_EQ(Code(11, 5), c.top);
    EXPECT_EQ(Code(16, 5), c.top);
    EXPECT_EQ(Code(17, 5), c.topRight);
    for (int y : {6, 7}) {
      EXPECT_EQ(Code(10, y), c.side);
      EXPECT_EQ(Code(17, y), c.side);
    }
    EXPECT_EQ(Code(10, 8), c.bottomLeft);
    EXPECT_EQ(Code(13, 8), c.bottom);
    EXPECT_EQ(Code(17, 8), c.bottomRight);
    // One column right of the box, which ends at 17: neither the frame nor the fill may reach it.
    EXPECT_EQ(Code(18, 5), ' ');
    EXPECT_EQ(Fore(10, 5), 1);
    EXPECT_EQ(Back(10, 5), 3);
    EXPECT_EQ(Fore(17, 7), 1);
    EXPECT_EQ(Text(13, 6, 3), "One");
    EXPECT_EQ(Text(13, 7, 3), "Two");
    // The shadow: column 9 from row 6 to 9, row 9 from column 9 to 16.
    int shadowCells[][2] = {{9, 6}, {9, 8}, {9, 9}, {12, 9}, {16, 9}};
    // Covers both ends of the shadow and the corner 9,9 that its column and its row share.
    for (auto& cell : shadowCells) {
      if (c.shadow) {
        // A full block shows only its foreground, so the dark grey is checked there and not in the
        // background.
        EXPECT_EQ(Code(cell[0], cell[1]), 219) << cell[0] << "," << cell[1];
        EXPECT_EQ(Fore(cell[0], cell[1]), 8);
      } else {
        EXPECT_EQ(Code(cell[0], cell[1]), ' ') << cell[0] << "," << cell[1];
        EXPECT_EQ(Back(cell[0], cell[1]), 0);
      }
    }
    // The cells the shadow leaves alone.
    EXPECT_EQ(Code(9, 5), ' ');
    // The box ends at column 17 but the row below it at 16, because the shadow is the box's width
    // moved one column to the left.
    EXPECT_EQ(Code(17, 9), ' ');
    EXPECT_EQ(Back(17, 9), 0);
  }
}

// Without side columns the box is 6 wide: margin, pointer, 3 characters, margin. The pointer is
// then in column 11 and the text starts at 12, each one column further left than with a line
// frame.
TEST_F(MenuTest, HalfBlockFrameHasNoSides) {
  MenuSpec menu = SmallSpec({"One", "Two"});
  menu.frame = 5;
  // No side columns: columns 10-15, rows 5-8.
  Show(menu, 2);
  // The edge runs over the full width, as there are no corner characters; the rule at the bottom
  // does the same.
  EXPECT_EQ(Text(10, 5, 6), CharRun(6, 223));
  EXPECT_EQ(Text(10, 8, 6), CharRun(6, 196));
  EXPECT_EQ(Fore(10, 5), 1);
  EXPECT_EQ(Back(15, 8), 3);
  EXPECT_EQ(Code(16, 5), ' ');
  EXPECT_EQ(Back(16, 6), 0);
  // Column 10 is the margin here: a blank in the box colour where a line frame has its side.
  EXPECT_EQ(Code(10, 6), ' ');
  EXPECT_EQ(Back(10, 6), 3);
  EXPECT_EQ(Text(12, 6, 3), "One");
  EXPECT_EQ(Code(11, 7), 16);
  EXPECT_EQ(Text(12, 7, 3), "Two");
  // Frame 5 casts a shadow too: column 9 from row 6 down, and row 9 up to column 14, one short of
  // the box's last column 15.
  EXPECT_EQ(Code(9, 6), 219);
  EXPECT_EQ(Code(9, 9), 219);
  EXPECT_EQ(Code(14, 9), 219);
  EXPECT_EQ(Code(15, 9), ' ');
  EXPECT_EQ(Code(9, 5), ' ');
}

// Without edge rows the first pick lies on the top row itself, row 5, and the two picks are the
// whole height of the box.
TEST_F(MenuTest, NoFrameHasNoEdgeRows) {
  MenuSpec menu = SmallSpec({"One", "Two"});
  menu.frame = 0;
  // Columns 10-15, rows 5-6; no shadow.
  Show(menu, 1);
  EXPECT_EQ(Code(11, 5), 16);
  EXPECT_EQ(Text(12, 5, 3), "One");
  EXPECT_EQ(Text(12, 6, 3), "Two");
  EXPECT_EQ(Back(10, 6), 3);
  EXPECT_EQ(Back(15, 6), 3);
  // The neighbours to the right, below, above and to the left keep the empty screen's look.
  EXPECT_EQ(Back(16, 6), 0);
  EXPECT_EQ(Back(12, 7), 0);
  EXPECT_EQ(Back(12, 4), 0);
  EXPECT_EQ(Code(9, 6), ' ');
}

// The highlight covers the pointer and the width of the longest pick, here columns 12 to 25, while
// the margins keep the box colour. Pick 2 is the longest and the highlighted one, so the rows
// above and below it show the normal look and the padding.
TEST_F(MenuTest, HighlightPointerPaddingAndHeadings) {
  MenuSpec menu = SmallSpec({"Short", "A longer pick", "Mid"});
  menu.title = "Head";
  menu.subtitle = "Sub line";
  menu.frame = 1;
  // Width: 2 frame + 2 margin + pointer + 13 = 18, columns 10-27; rows: 5 top, 6 title,
  // 7 subtitle, 8 blank, 9-11 picks, 12 bottom.
  Show(menu, 2);
  EXPECT_EQ(Text(17, 6, 4), "Head");  // 10 + (18 - 4) / 2
  EXPECT_EQ(Fore(17, 6), 14);
  EXPECT_EQ(Back(17, 6), 3);
  // 10 + (18 - 8) / 2 = 15.
  EXPECT_EQ(Text(15, 7, 8), "Sub line");
  EXPECT_EQ(Fore(22, 7), 14);
  // With headings present a blank row in the box colour separates them from the picks.
  EXPECT_EQ(Text(11, 8, 16), std::string(16, ' '));
  EXPECT_EQ(Back(11, 8), 3);

  // The 16 columns inside the frame: margin, empty pointer column, "Short" padded to 13, margin.
  EXPECT_EQ(Text(11, 9, 16), "  Short         ");
  EXPECT_EQ(Fore(13, 9), 0);
  EXPECT_EQ(Back(13, 9), 3);
  EXPECT_EQ(Back(25, 9), 3);
  EXPECT_EQ(Back(12, 9), 3);

  // The pointer keeps the frame colour but stands on the highlight background.
  EXPECT_EQ(Code(12, 10), 16);
  EXPECT_EQ(Fore(12, 10), 1);
  EXPECT_EQ(Back(12, 10), 4);
  EXPECT_EQ(Text(13, 10, 13), "A longer pick");
  EXPECT_EQ(Fore(13, 10), 14);
  EXPECT_EQ(Back(25, 10), 4);
  EXPECT_EQ(Back(26, 10), 3);  // the margin stays in the box colour

  // Shorter picks are padded to the longest one, so that the row has one colour up to column 25.
  EXPECT_EQ(Text(13, 11, 13), "Mid          ");
  EXPECT_EQ(Back(25, 11), 3);
  EXPECT_EQ(Code(27, 12), 217);
}

// The 8 columns of the box leave 36 free on either side of 80, which puts it at 37; down the
// screen it has 10 rows above it.
TEST_F(MenuTest, CentredWhenLeftAndTopAreZero) {
  MenuSpec menu = SmallSpec({"One", "Two"});
  menu.left = 0;
  menu.top = 0;
  menu.frame = 2;
  // 8 wide, 4 high: columns 37-44, rows 11-14.
  Show(menu, 1);
  EXPECT_EQ(Code(37, 11), 201);
  EXPECT_EQ(Code(44, 14), 188);
  EXPECT_EQ(Text(40, 12, 3), "One");
}

// A label has the same width on each row of one menu. Three numbered picks need 2 characters, "1
// "; twelve need 3, with the number set to the right, " 1 " and "12 ". Function key labels take 3,
// so "F10" leaves no blank before the text, and from pick 11 on the label is blank because there
// is no key for it.
TEST_F(MenuTest, LabelStyles) {
  struct Case {
    int labels;
    int pickCount;
    int row;  ///< row of the pick (from 1) shown
    std::string shown;
  } cases[] = {
      {kLabelNumbers, 3, 1, "1 pick"},         {kLabelNumbers, 3, 3, "3 pick"},
      {kLabelNumbers, 12, 1, " 1 pick"},       {kLabelNumbers, 12, 12, "12 pick"},
      {kLabelLetters, 3, 1, "A pick"},         {kLabelLetters, 3, 3, "C pick"},
      {kLabelFunctionKeys, 3, 2, "F2 pick"},   {kLabelFunctionKeys, 12, 1, "F1 pick"},
      {kLabelFunctionKeys, 12, 10, "F10pick"}, {kLabelFunctionKeys, 12, 11, "   pick"},
      {kLabelHotKeys, 3, 1, "pick"},           {kLabelNone, 3, 2, "pick"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("labels " + std::to_string(c.labels) + " count " + std::to_string(c.pickCount) +
                 " row " + std::to_string(c.row));
    ResetScreenForTest();
    MenuSpec menu = SmallSpec({});
    for (int i = 0; i < c.pickCount; ++i) menu.picks[i] = "pick";
    menu.pickCount = c.pickCount;
    menu.labels = c.labels;
    // With no frame and the top at 1, the number of a pick is also its screen row, so c.row serves
    // as both.
    menu.top = 1;
    menu.frame = 0;
    Show(menu, 1);
    // Frame 0, margin 1: the pointer column is 11, the label starts at 12.
    EXPECT_EQ(Text(12, c.row, static_cast<int>(c.shown.size()) + 1), c.shown + " ");
    EXPECT_EQ(Back(12 + static_cast<int>(c.shown.size()), c.row), 3);  // the right margin
  }
}

// In "open File" the first capital is the F, five characters after the text's start in column 12,
// hence column 17.
TEST_F(MenuTest, HotKeysAreDrawnInTheTitleColour) {
  MenuSpec menu = SmallSpec({"open File", "Save", "no capital"});
  menu.labels = kLabelHotKeys;
  menu.frame = 0;
  menu.top = 1;
  // Starts on pick 2 so that picks 1 and 3 are drawn in the normal colours, where a hot key stands
  // out.
  Show(menu, 2);
  EXPECT_EQ(Fore(12, 1), 0);  // "o" comes before the first capital
  EXPECT_EQ(Fore(17, 1), 14);
  EXPECT_EQ(Back(17, 1), 3);
  EXPECT_EQ(Fore(18, 1), 0);
  EXPECT_EQ(Fore(12, 2), 14);  // highlighted: all in the title colour
  EXPECT_EQ(Back(12, 2), 4);
  // "no capital" fills columns 12 to 21 and has no hot key, so no character of it may take the
  // title colour.
  for (int x = 12; x < 22; ++x) EXPECT_EQ(Fore(x, 3), 0) << x;
}

// Keys that choose at once stand alone in the script. Where a key only moves the highlight or must
// be ignored, Enter follows, and the pick returned shows where the highlight was: F5 with four
// picks leaves it on 2, and so does F3 when the labels are numbers.
TEST_F(MenuTest, Keys) {
  struct Case {
    const char* name;
    int labels;
    // With two columns Up on the first row stays where it is instead of wrapping, while Right
    // still goes from the last pick to the first.
    int columns;
    // When false, Esc jumps to the last pick and the menu goes on, so that case needs Enter and
    // ends on 4 without escaping.
    bool escAllowed;
    // May lie outside the picks: 9 is cut to 4 and 0 to 1.
    int start;
    // A std::string because an extended key begins with a 0 byte, at which a C string would end.
    std::string keys;
    int pick;
    bool escaped;
  } cases[] = {
      {"enter", kLabelNone, 1, true, 2, kEnter, 2, false},
      {"esc", kLabelNone, 1, true, 3, "\x1b", 3, true},
      {"esc not allowed", kLabelNone, 1, false, 1, "\x1b" + kEnter, 4, false},
      {"up", kLabelNone, 1, true, 3, Up() + kEnter, 2, false},
      {"left", kLabelNone, 1, true, 3, Extended(scan::kLeft) + kEnter, 2, false},
      {"up wraps", kLabelNone, 1, true, 1, Up() + kEnter, 4, false},
      {"up stops with columns", kLabelNone, 2, true, 1, Up() + kEnter, 1, false},
      {"down", kLabelNone, 1, true, 1, Down() + kEnter, 2, false},
      {"down wraps", kLabelNone, 1, true, 4, Down() + kEnter, 1, false},
      {"right wraps", kLabelNone, 2, true, 4, Extended(scan::kRight) + kEnter, 1, false},
      {"space", kLabelNone, 1, true, 2, " " + kEnter, 3, false},
      {"home", kLabelNone, 1, true, 3, Extended(scan::kHome) + kEnter, 1, false},
      {"end", kLabelNone, 1, true, 1, Extended(scan::kEnd) + kEnter, 4, false},
      {"start cut to count", kLabelNone, 1, true, 9, kEnter, 4, false},
      {"start cut to one", kLabelNone, 1, true, 0, kEnter, 1, false},
      {"F3", kLabelFunctionKeys, 1, true, 1, Extended(scan::kF3), 3, false},
      {"F5 past the picks", kLabelFunctionKeys, 1, true, 2, Extended(scan::kF5) + kEnter, 2, false},
      {"F-key without labels", kLabelNumbers, 1, true, 2, Extended(scan::kF3) + kEnter, 2, false},
      {"digit with function keys", kLabelFunctionKeys, 1, true, 1, "4", 4, false},
      {"digit with numbers", kLabelNumbers, 1, true, 1, "2", 2, false},
      {"digit past the picks", kLabelNumbers, 1, true, 1, "5" + kEnter, 1, false},
      {"digit 0", kLabelNumbers, 1, true, 3, "0" + kEnter, 3, false},
      {"digit with letters", kLabelLetters, 1, true, 1, "2" + kEnter, 1, false},
      {"letter", kLabelLetters, 1, true, 1, "C", 3, false},
      {"small letter", kLabelLetters, 1, true, 1, "d", 4, false},
      {"letter past the picks", kLabelLetters, 1, true, 1, "e" + kEnter, 1, false},
      {"letter with numbers", kLabelNumbers, 1, true, 1, "b" + kEnter, 1, false},
      {"hot key", kLabelHotKeys, 1, true, 1, "x", 4, false},
      {"hot key from the highlighted on", kLabelHotKeys, 1, true, 3, "s", 3, false},
      {"hot key next", kLabelHotKeys, 1, true, 1, "S", 2, false},
      {"hot key wraps", kLabelHotKeys, 1, true, 4, "s", 2, false},
      {"hot key unknown", kLabelHotKeys, 1, true, 2, "q" + kEnter, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the cells and the key and mouse queues, so that nothing left there carries over into
    // the next case.
    ResetScreenForTest();
    // Save and Sort share the hot key S, which shows the order of the search: it starts at the
    // highlighted pick, so from 3 it finds Sort, from 1 Save, and from 4 it wraps round to Save.
    MenuSpec menu = SmallSpec({"Open", "Save", "Sort", "eXit"});
    menu.labels = c.labels;
    menu.columns = c.columns;
    menu.escAllowed = c.escAllowed;
    Keys(c.keys);
    // A script that did not end the menu would give 1 here, as the input would run out.
    EXPECT_EQ(Run(menu, c.start), -1);
    EXPECT_EQ(pick, c.pick);
    EXPECT_EQ(escaped, c.escaped);
    // A key left over would mean that the menu returned before the end of the script.
    EXPECT_EQ(KeysLeft(), 0u);
  }
}

// Down comes without Enter, so the menu stops for want of input with the highlight moved, and both
// the row it left and the row it reached can be read.
TEST_F(MenuTest, TheHighlightFollowsTheKeys) {
  MenuSpec menu = SmallSpec({"One", "Two", "Three"});
  menu.frame = 0;
  menu.top = 1;
  Keys(Down());
  Show(menu, 1);
  EXPECT_EQ(Code(11, 1), ' ');
  EXPECT_EQ(Back(12, 1), 3);
  EXPECT_EQ(Code(11, 2), 16);
  EXPECT_EQ(Back(12, 2), 4);
}

TEST_F(MenuTest, RemoveAfterRestoresTheScreenBeneath) {
  for (int y = 1; y <= kScreenRows; ++y) {
    // Neighbouring rows differ in letter and colours, and row 7, which the box crosses, blinks
    // through the 128 in fore, so a shifted row or a lost attribute shows up.
    PutText(1, y, (y % 15) + 1 + (y == 7 ? 128 : 0), y % 8, std::string(80, 'a' + y % 26));
  }
  std::vector<Cell> before;
  for (int y = 1; y <= kScreenRows; ++y) {
    for (int x = 1; x <= kScreenColumns; ++x) before.push_back(CellAt(x, y));
  }
  MenuSpec menu = SmallSpec({"One", "Two"});
  // This frame has a shadow in column 9 and row 9, outside the box itself, so restoring the box
  // alone would not be enough.
  menu.frame = 7;
  // Moves once before choosing, so that rows redrawn while the menu runs must be undone as well.
  Keys(Down() + kEnter);
  EXPECT_EQ(Run(menu, 1, true), -1);
  EXPECT_EQ(pick, 2);
  std::size_t i = 0;
  for (int y = 1; y <= kScreenRows; ++y) {
    for (int x = 1; x <= kScreenColumns; ++x, ++i) {
      // Stops at the first cell that differs instead of reporting each one.
      ASSERT_EQ(CellAt(x, y), before[i]) << x << "," << y;
    }
  }
}

TEST_F(MenuTest, WithoutRemoveAfterTheBoxStays) {
  MenuSpec menu = SmallSpec({"One", "Two"});
  menu.frame = 1;
  Keys(kEnter);
  EXPECT_EQ(Run(menu, 1, false), -1);
  EXPECT_EQ(Code(10, 5), 218);
  EXPECT_EQ(Text(13, 6, 3), "One");
}

// No key is queued, so a menu that waited for one would end with status 1. The start value 3 must
// be replaced by 0.
TEST_F(MenuTest, NoPicksReturnsEscaped) {
  MenuSpec menu = SmallSpec({});
  EXPECT_EQ(Run(menu, 3), -1);
  EXPECT_EQ(pick, 0);
  EXPECT_TRUE(escaped);
}

MouseEvent Move(int row) { return {MouseEvent::kMove, row}; }
// Gives no column, so the press chooses the highlighted pick whatever the row: row 8 holds pick 4,
// yet LeftButton(8) in the table below returns pick 2.
MouseEvent LeftButton(int row) { return {MouseEvent::kLeftButton, row}; }
MouseEvent RightButton(int row) { return {MouseEvent::kRightButton, row}; }
// The event takes the row before the column, the reverse of the arguments here.
MouseEvent Click(int column, int row) { return {MouseEvent::kLeftButton, row, column}; }
// Placed at row 1, column 1, away from the box, as the wheel must work wherever the pointer is.
MouseEvent Wheel(MouseEvent::Kind kind) { return {kind, 1, 1}; }

/// Script items in the order they arrive: key bytes or a mouse event.
struct Input {
  // Empty for a mouse event; Script tells the two kinds apart by this, so a key item needs at
  // least one byte.
  std::string keys;
  MouseEvent mouse;
};
Input Key(std::string keys) { return {std::move(keys), {}}; }
Input Mouse(MouseEvent event) { return {"", event}; }

// Adds scripts in which keys and mouse events follow one another in a single list.
class MouseMenuTest : public MenuTest {
 protected:
  void Script(const std::vector<Input>& inputs, bool hasMouse) {
    auto* headless = dynamic_cast<HeadlessBackend*>(CurrentBackend());
    // The cast gives null when another kind of backend is current; the assertion then leaves
    // Script before the pointer is used.
    ASSERT_NE(headless, nullptr);
    headless->EnableMouse(hasMouse);
    for (const Input& input : inputs) {
      if (input.keys.empty()) {
        headless->PushMouse(input.mouse);
      } else {
        headless->PushKeys(input.keys);
      }
    }
  }
};

// Moves are counted from a reference row. The first one only sets it; a move that ends two or more
// rows away shifts the highlight by one pick and becomes the new reference. Rows 10, 11, 12, 13,
// 14 thus make two steps, at 12 and at 14, from pick 1 to pick 3.
TEST_F(MouseMenuTest, ButtonsAndMoves) {
  struct Case {
    const char* name;
    int start;
    // Handled in the order given: End before a button press returns pick 4, not the starting pick
    // 1.
    std::vector<Input> inputs;
    int pick;
    bool escaped;
  } cases[] = {
      {"left button chooses", 2, {Mouse(LeftButton(3))}, 2, false},
      {"right button escapes", 3, {Mouse(RightButton(3))}, 3, true},
      {"two rows down", 1, {Mouse(Move(10)), Mouse(Move(12)), Mouse(LeftButton(12))}, 2, false},
      {"one row is not enough",
       1,
       {Mouse(Move(10)), Mouse(Move(11)), Mouse(LeftButton(11))},
       1,
       false},
      {"counted from the last move",
       1,
       {Mouse(Move(10)), Mouse(Move(11)), Mouse(Move(12)), Mouse(Move(13)), Mouse(Move(14)),
        Mouse(LeftButton(14))},
       3,
       false},
      {"two rows up", 3, {Mouse(Move(10)), Mouse(Move(8)), Mouse(LeftButton(8))}, 2, false},
      {"no wrap below", 4, {Mouse(Move(10)), Mouse(Move(12)), Mouse(LeftButton(12))}, 4, false},
      {"no wrap above", 1, {Mouse(Move(10)), Mouse(Move(7)), Mouse(LeftButton(7))}, 1, false},
      {"keys and mouse in turn",
       1,
       {Key(Extended(scan::kDown)), Mouse(Move(10)), Mouse(Move(12)), Key(kEnter)},
       3,
       false},
      {"a key before a button", 1, {Key(Extended(scan::kEnd)), Mouse(LeftButton(5))}, 4, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetScreenForTest();
    Script(c.inputs, true);
    MenuSpec menu = SmallSpec({"Open", "Save", "Sort", "eXit"});
    EXPECT_EQ(Run(menu, c.start), -1);
    EXPECT_EQ(pick, c.pick);
    EXPECT_EQ(escaped, c.escaped);
    EXPECT_EQ(KeysLeft(), 0u);
  }
}

// The right button would escape if it were read; ignored, it leaves Enter to choose the starting
// pick.
TEST_F(MouseMenuTest, WithoutAMouseDriverMouseEventsAreIgnored) {
  Script({Mouse(Move(10)), Mouse(Move(14)), Mouse(RightButton(14)), Key(kEnter)}, false);
  MenuSpec menu = SmallSpec({"Open", "Save", "Sort", "eXit"});
  EXPECT_EQ(Run(menu, 2), -1);
  EXPECT_EQ(pick, 2);
  EXPECT_FALSE(escaped);
}

// With two columns a cell is the pointer plus 4 characters, so column 17 lies in the second cell
// and on row 6 means pick 4. The wheel moves by a row, which is as many picks as there are
// columns: from 2 to 4.
TEST_F(MouseMenuTest, AClickOnAPickChoosesItAndTheWheelMovesOneRow) {
  const MouseEvent up = Wheel(MouseEvent::kWheelUp), down = Wheel(MouseEvent::kWheelDown);
  struct Case {
    const char* name;
    int columns;
    int start;
    std::vector<Input> inputs;
    int pick;
  } cases[] = {
      // One column: the box is columns 10 to 16, the picks rows 5 to 8.
      {"on the pick's text", 1, 1, {Mouse(Click(12, 7))}, 3},
      {"on the pick's row in the margin", 1, 1, {Mouse(Click(10, 6))}, 2},
      {"below the picks acts as Enter", 1, 2, {Mouse(Click(12, 9))}, 2},
      {"beside the box acts as Enter", 1, 2, {Mouse(Click(17, 6))}, 2},
      {"outside the screen acts as Enter", 1, 4, {Mouse(Click(-3, 6))}, 4},
      {"wheel down", 1, 1, {Mouse(down), Mouse(down), Key(kEnter)}, 3},
      {"wheel up", 1, 3, {Mouse(up), Key(kEnter)}, 2},
      {"wheel does not wrap", 1, 1, {Mouse(up), Mouse(up), Key(kEnter)}, 1},
      {"nor at the end", 1, 4, {Mouse(down), Key(kEnter)}, 4},
      // Two columns: picks 1 and 2 on row 5, 3 and 4 on row 6; cells 11-15 and 16-20.
      {"second column", 2, 1, {Mouse(Click(17, 6))}, 4},
      {"first column", 2, 4, {Mouse(Click(15, 5))}, 1},
      {"the row's last column up to the frame", 2, 1, {Mouse(Click(21, 5))}, 2},
      {"wheel moves a whole row", 2, 2, {Mouse(down), Key(kEnter)}, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetScreenForTest();
    Script(c.inputs, true);
    MenuSpec menu = SmallSpec({"Open", "Save", "Sort", "eXit"});
    menu.columns = c.columns;
    EXPECT_EQ(Run(menu, c.start), -1);
    EXPECT_EQ(pick, c.pick);
    EXPECT_FALSE(escaped);
    EXPECT_EQ(KeysLeft(), 0u);
    // The chosen pick is shown highlighted before the menu acts on it.
    const MenuBox box = MenuGeometry(menu);
    // Pick 4 in two columns: 11 + 1 * (1 + 4) = 16, and row 5 + 3 / 2 = 6. The menu has no labels,
    // so their width does not enter.
    const int x = box.pickColumn + ((c.pick - 1) % c.columns) * (1 + box.pickWidth);
    const int y = box.firstPickRow + (c.pick - 1) / c.columns;
    EXPECT_EQ(Code(x, y), 16);
    EXPECT_EQ(Back(x + 1, y), 4);
  }
}

}  // namespace
