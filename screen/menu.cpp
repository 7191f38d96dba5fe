// Pick lists: box geometry, drawing, and the decode -> act -> redraw loop over keys and mouse.
#include "screen/menu.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "screen/backend.h"
#include "screen/screen.h"

namespace {

constexpr int kShadowColour = kDarkGrey;
// Serves both as the number of the half-block frame and as the offset that maps frames 6-9 onto
// line styles 1-4; MenuGeometry also takes it as the lowest frame with a shadow.
constexpr int kFrameTopHalf = 5;

// A number outside 0-9 counts as no frame, so geometry and drawing agree on it.
int FrameOf(const MenuSpec& menu) { return menu.frame >= 0 && menu.frame <= 9 ? menu.frame : 0; }
/// 0 none, 1-4 line frames, 5 the half-block top edge.
int LineStyleOf(const MenuSpec& menu) {
  // Frame 7 gives style 2, while 5 stays 5 because the comparison is strict.
  int frame = FrameOf(menu);
  return frame > kFrameTopHalf ? frame - kFrameTopHalf : frame;
}
// The clamp keeps every loop over the picks inside the array, whatever pickCount holds.
int PickCountOf(const MenuSpec& menu) { return std::clamp(menu.pickCount, 0, kMaxPicks); }
// At least 1, because the geometry, drawing and mouse code divide by it.
int ColumnsOf(const MenuSpec& menu) { return std::max(menu.columns, 1); }

// Widths include the blank after the label, except that "F10" fills all three places. Numbers need
// a third place once there are ten picks: " 9 " above "10 ".
int LabelWidthOf(const MenuSpec& menu) {
  switch (menu.labels) {
    case kLabelNumbers:
      return PickCountOf(menu) < 10 ? 2 : 3;
    case kLabelLetters:
      return 2;
    case kLabelFunctionKeys:
      return 3;
    default:
      return 0;
  }
}

/// The label before pick n (from 1), labelWidth characters.
std::string LabelText(const MenuSpec& menu, int n, int labelWidth) {
  std::string label;
  switch (menu.labels) {
    case kLabelNumbers:
      label = std::to_string(n);
      if (labelWidth == 3 && n < 10) label.insert(0, 1, ' ');
      break;
    case kLabelLetters:
      // Picks beyond the 26th get a blank label of the same width, as do those beyond the 10th
      // with function keys.
      if (n <= 26) label = std::string(1, static_cast<char>('A' + n - 1));
      break;
    case kLabelFunctionKeys:
      if (n <= 10) label = "F" + std::to_string(n);
      break;
    default:
      break;
  }
  // Padding to the exact width makes the pick texts of a column start at the same place.
  label.resize(static_cast<std::size_t>(labelWidth), ' ');
  return label;
}

/// Offset of the first capital letter of a pick text, -1 when it has none.
int HotKeyOffset(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] >= 'A' && text[i] <= 'Z') return static_cast<int>(i);
  }
  return -1;
}

// Folds typed letters to the capitals that labels and hot keys use; 0 marks anything that is not
// an ASCII letter.
char UpperLetter(int key) {
  if (key >= 'a' && key <= 'z') return static_cast<char>(key - 'a' + 'A');
  if (key >= 'A' && key <= 'Z') return static_cast<char>(key);
  return 0;
}

// --- drawing ------------------------------------------------------------------------------

void DrawFrame(const MenuSpec& menu, const MenuBox& box) {
  int style = LineStyleOf(menu);
  int width = box.right - box.left + 1;
  int fore = menu.frameFore;
  int back = menu.normalBack;
  if (style == kFrameTopHalf) {
    PutText(box.left, box.top, fore, back, CharRun(width, cp437::kUpperHalf));
    PutText(box.left, box.bottom, fore, back, CharRun(width, cp437::kHorizontalSingle));
    return;
  }
  // Frames 6 to 9 draw the lines of 1 to 4.
  DrawFrameLines(box.left, box.top, box.right, box.bottom, fore, back, style);
}

void DrawShadow(const MenuBox& box) {
  if (!box.shadow) return;
  std::string block(1, static_cast<char>(cp437::kFullBlock));
  // A box at column 1 has no room for the left part of the shadow; likewise a box ending on the
  // last row gets none below.
  if (box.left > 1) {
    for (int y = box.top + 1; y <= std::min(box.bottom + 1, kScreenRows); ++y) {
      PutText(box.left - 1, y, kShadowColour, kBlack, block);
    }
  }
  if (box.bottom < kScreenRows) {
    int x = std::max(box.left - 1, 1);
    // The run stops one column short of the right edge, which shifts the shadow to the left: a box
    // from column 10 to 30 gets 21 blocks, columns 9 to 29.
    PutText(x, box.bottom + 1, kShadowColour, kBlack, CharRun(box.right - x, cp437::kFullBlock));
  }
}

void DrawHeadings(const MenuSpec& menu, const MenuBox& box) {
  int width = box.right - box.left + 1;
  int y = box.top + (FrameOf(menu) != 0 ? 1 : 0);
  for (const Counted<40>* line : {&menu.title, &menu.subtitle}) {
    // An empty heading takes no row, so a lone subtitle moves up; MenuGeometry counts heading rows
    // in the same way.
    if (line->empty()) continue;
    // An odd remainder goes to the right: 7 characters in a width of 20 leave 6 columns before and
    // 7 after. A heading wider than the box gives a negative offset, which the max below turns
    // into the left edge.
    int x = box.left + (width - static_cast<int>(line->size())) / 2;
    PutText(std::max(x, box.left), y, menu.titleFore, menu.normalBack, line->View());
    ++y;
  }
}

/// Pick n (from 1) with its pointer column, highlighted or not.
void DrawPick(const MenuSpec& menu, const MenuBox& box, int n, bool highlighted) {
  int columns = ColumnsOf(menu);
  // A cell is the pointer column, the label and the text. Picks fill row by row: with 3 columns,
  // pick 5 lies in the second cell of the second row.
  int cellWidth = 1 + box.labelWidth + box.pickWidth;
  int x = box.pickColumn + ((n - 1) % columns) * cellWidth;
  int y = box.firstPickRow + (n - 1) / columns;
  int fore = highlighted ? menu.titleFore : menu.normalFore;
  int back = highlighted ? menu.highlightBack : menu.normalBack;
  if (highlighted) {
    PutText(x, y, menu.frameFore, back, std::string(1, static_cast<char>(cp437::kRightTriangle)));
  } else {
    // The blank erases the pointer left from an earlier draw.
    PutText(x, y, fore, back, " ");
  }
  std::string_view text = menu.picks[static_cast<std::size_t>(n - 1)].View();
  std::string shown = LabelText(menu, n, box.labelWidth);
  shown += text;
  // Padding gives the highlight bar the same width on every pick, whatever the length of its text.
  shown.resize(static_cast<std::size_t>(box.labelWidth + box.pickWidth), ' ');
  PutText(x + 1, y, fore, back, shown);
  if (menu.labels == kLabelHotKeys) {
    // The letter is drawn again over the text. Its offset needs no label width added, since
    // hot-key menus have a label width of 0.
    int offset = HotKeyOffset(text);
    if (offset >= 0) {
      PutText(x + 1 + offset, y, menu.titleFore, back, text.substr(offset, 1));
    }
  }
}

void DrawPicks(const MenuSpec& menu, const MenuBox& box, int highlighted) {
  // Redrawing the whole list also clears the former highlight, so nobody has to remember which
  // pick had it.
  for (int n = 1; n <= PickCountOf(menu); ++n) DrawPick(menu, box, n, n == highlighted);
}

void DrawBox(const MenuSpec& menu, const MenuBox& box) {
  // Blanking comes first because it covers the whole box, edges included; the picks are left to
  // DrawPicks.
  BlankArea(box.left, box.top, box.right, box.bottom, menu.normalFore, menu.normalBack);
  DrawFrame(menu, box);
  DrawShadow(box);
  DrawHeadings(menu, box);
}

// --- the screen beneath -------------------------------------------------------------------

/// The box, with its shadow one column to the left and one row below.
SavedArea SaveBeneath(const MenuBox& box) {
  // Must run before DrawBox, or the menu itself would be saved as the screen beneath.
  return SaveArea(box.shadow ? box.left - 1 : box.left, box.top, box.right,
                  box.shadow ? box.bottom + 1 : box.bottom);
}

// --- input --------------------------------------------------------------------------------

enum class Action {
  kNone,
  kChoose,  ///< the highlighted pick
  kEscape,
  kPrevious,
  kNext,
  kFirst,
  kLast,
  kChooseNumber,  ///< pick `value` at once
  kHotKey,        ///< the next pick whose hot key is letter `value`
  kRowUp,         ///< the mouse: one row, no wrapping
  kRowDown,
};

// The value has a meaning only for kChooseNumber and kHotKey.
struct Command {
  Action action = Action::kNone;
  int value = 0;
};

Command DecodeExtended(const MenuSpec& menu, int scanCode) {
  switch (scanCode) {
    case scan::kUp:
    // Left and Right step by one pick just like Up and Down, so with several columns Up goes to
    // the pick before, not to the row above.
    case scan::kLeft:
      return {Action::kPrevious};
    case scan::kDown:
    case scan::kRight:
      return {Action::kNext};
    case scan::kHome:
      return {Action::kFirst};
    case scan::kEnd:
      return {Action::kLast};
    default:
      break;
  }
  if (menu.labels == kLabelFunctionKeys && scanCode >= scan::kF1 && scanCode <= scan::kF10) {
    // F3 gives 3. A number beyond the last pick is passed on too; Act ignores it.
    return {Action::kChooseNumber, scanCode - scan::kF1 + 1};
  }
  return {};
}

Command DecodeKey(const MenuSpec& menu, int key) {
  if (key == kKeyEnter) return {Action::kChoose};
  if (key == kKeyEsc) return {Action::kEscape};
  if (key == ' ') return {Action::kNext};
  bool digits = menu.labels == kLabelNumbers || menu.labels == kLabelFunctionKeys;
  // One digit chooses at once, so picks from 10 on cannot be reached by typing their number.
  if (digits && key >= '1' && key <= '9') return {Action::kChooseNumber, key - '0'};
  char letter = UpperLetter(key);
  if (letter != 0 && menu.labels == kLabelLetters) {
    return {Action::kChooseNumber, letter - 'A' + 1};
  }
  if (letter != 0 && menu.labels == kLabelHotKeys) return {Action::kHotKey, letter};
  return {};
}

/// The pick at a screen position, 0 for none: the rows of picks across the whole box, each
/// column of picks reaching to the next one (the first and last to the box's edges).
int PickAt(const MenuSpec& menu, const MenuBox& box, int column, int row) {
  if (column < box.left || column > box.right || row < box.firstPickRow) return 0;
  const int columns = ColumnsOf(menu);
  const int cellWidth = 1 + box.labelWidth + box.pickWidth;
  // The clamp gives the margins and frame to the outer columns. With pickColumn 10, cells of 8 and
  // 2 columns, column 19 falls in cell 1, and column 27 would be cell 2 but is cut to 1.
  const int cell = std::clamp((column - box.pickColumn) / cellWidth, 0, columns - 1);
  const int n = (row - box.firstPickRow) * columns + cell + 1;
  // This also covers the rows below the picks and the unused cells of the last row: with 5 picks
  // in 2 columns, the last cell would be 6 and gives 0.
  return n <= PickCountOf(menu) ? n : 0;
}

/// A click on a pick chooses it; elsewhere the left button acts as Enter. The right button
/// is Esc, the wheel moves one row, and a move of two rows or more from the row of the last
/// move that counted (or of the first report) moves the highlight one row.
Command DecodeMouse(const MenuSpec& menu, const MenuBox& box, const MouseEvent& event,
                    int* referenceRow) {
  if (event.kind == MouseEvent::kLeftButton) {
    const int n = PickAt(menu, box, event.column, event.row);
    return n != 0 ? Command{Action::kChooseNumber, n} : Command{Action::kChoose};
  }
  if (event.kind == MouseEvent::kRightButton) return {Action::kEscape};
  if (event.kind == MouseEvent::kWheelUp) return {Action::kRowUp};
  if (event.kind == MouseEvent::kWheelDown) return {Action::kRowDown};
  // 0 means that no move has been reported yet; the first one only sets the reference.
  if (*referenceRow == 0) {
    *referenceRow = event.row;
    return {};
  }
  // A move of one row is ignored and leaves the reference alone, so slow moves add up: from 10,
  // row 11 does nothing and row 12 moves down once. A jump of five rows also moves just one.
  if (event.row - *referenceRow > 1) {
    *referenceRow = event.row;
    return {Action::kRowDown};
  }
  if (*referenceRow - event.row > 1) {
    *referenceRow = event.row;
    return {Action::kRowUp};
  }
  return {};
}

Command ReadCommand(const MenuSpec& menu, const MenuBox& box, bool mouse, int* referenceRow) {
  if (mouse) {
    // Whatever came first: a key already taken from the backend, else the mouse event.
    WaitForInput();
    MouseEvent event;
    // With a key queued, the test stops before NextMouseEvent, so the mouse event is not taken and
    // the key is read below.
    if (QueuedKeyCount() == 0 && NextMouseEvent(&event)) {
      return DecodeMouse(menu, box, event, referenceRow);
    }
  }
  int key = NextKey();
  // A 0 announces a scan code, which must be read in the same call, or the next one would take it
  // for a character.
  if (key == 0) return DecodeExtended(menu, NextKey());
  return DecodeKey(menu, key);
}

// --- acting -------------------------------------------------------------------------------

struct MenuState {
  // Stays within 1..count: RunMenu clamps the start value and Act keeps every change in range.
  int pick = 1;
  bool done = false;
  bool escaped = false;
};

int NextHotPick(const MenuSpec& menu, int from, char letter) {
  int count = PickCountOf(menu);
  for (int i = 0; i < count; ++i) {
    // The search starts at the highlighted pick itself and wraps: from 4 of 5 it tries 4, 5, 1, 2,
    // 3. As a match is chosen at once, the highlighted pick wins over others with the same letter.
    int n = (from - 1 + i) % count + 1;
    std::string_view text = menu.picks[static_cast<std::size_t>(n - 1)].View();
    int offset = HotKeyOffset(text);
    if (offset >= 0 && text[static_cast<std::size_t>(offset)] == letter) return n;
  }
  return 0;
}

void Act(const MenuSpec& menu, const Command& command, MenuState* state) {
  int count = PickCountOf(menu);
  int columns = ColumnsOf(menu);
  switch (command.action) {
    case Action::kNone:
      break;
    case Action::kChoose:
      state->done = true;
      break;
    case Action::kEscape:
      if (menu.escAllowed) {
        state->done = true;
        state->escaped = true;
      } else {
        // Where Esc may not leave, it only moves the highlight and the menu keeps running.
        state->pick = count;
      }
      break;
    case Action::kPrevious:
      if (state->pick > 1) {
        --state->pick;
      } else if (columns == 1) {
        state->pick = count;
      }
      break;
    case Action::kNext:
      state->pick = state->pick < count ? state->pick + 1 : 1;
      break;
    case Action::kFirst:
      state->pick = 1;
      break;
    case Action::kLast:
      state->pick = count;
      break;
    case Action::kChooseNumber:
      // Keys can name picks that do not exist, such as F7 in a menu of 5; these change nothing.
      if (command.value >= 1 && command.value <= count) {
        state->pick = command.value;
        state->done = true;
      }
      break;
    case Action::kHotKey:
      if (int n = NextHotPick(menu, state->pick, static_cast<char>(command.value)); n != 0) {
        state->pick = n;
        state->done = true;
      }
      break;
    case Action::kRowUp:
      if (state->pick - columns >= 1) state->pick -= columns;
      break;
    case Action::kRowDown:
      // Adding a whole row keeps the column. With 8 picks in 3 columns, 5 moves to 8, but 6 stays
      // because 9 does not exist.
      if (state->pick + columns <= count) state->pick += columns;
      break;
  }
}

}  // namespace

MenuSpec LeftMenuSpec(const char* title, const char* subtitle,
                      std::initializer_list<const char*> picks, int normalFore, int normalBack,
                      int frameFore, int margin) {
  MenuSpec menu;
  menu.title = title;
  menu.subtitle = subtitle;
  for (const char* pick : picks) {
    // Picks beyond kMaxPicks are dropped.
    if (menu.pickCount == kMaxPicks) break;
    menu.picks[static_cast<std::size_t>(menu.pickCount++)] = pick;
  }
  menu.columns = 1;
  menu.labels = kLabelFunctionKeys;
  menu.left = 0;
  menu.top = 7;
  menu.frame = 5;
  menu.titleFore = kWhite;
  menu.highlightBack = kBlue;
  menu.normalFore = normalFore;
  menu.normalBack = normalBack;
  menu.frameFore = frameFore;
  menu.margin = margin;
  menu.escAllowed = true;
  return menu;
}

MenuBox MenuGeometry(const MenuSpec& menu) {
  int count = PickCountOf(menu);
  int columns = ColumnsOf(menu);
  int style = LineStyleOf(menu);
  // Only the line frames have sides; the half-block frame takes edge rows but no columns, so there
  // the margin alone separates picks and box edge.
  int sideColumns = style >= 1 && style <= 4 ? 1 : 0;
  int edgeRows = FrameOf(menu) != 0 ? 1 : 0;
  int headingRows = (menu.title.empty() ? 0 : 1) + (menu.subtitle.empty() ? 0 : 1);
  int gapRows = headingRows > 0 ? 1 : 0;
  int margin = std::max(menu.margin, 0);

  MenuBox box;
  box.shadow = FrameOf(menu) >= kFrameTopHalf;
  box.labelWidth = LabelWidthOf(menu);
  for (int i = 0; i < count; ++i) {
    box.pickWidth = std::max(box.pickWidth, static_cast<int>(menu.picks[i].size()));
  }
  // One column, function-key labels, a longest text of 12, margin 2 and no sides: 4 + (1 + 3 + 12)
  // = 20. Headings do not widen the box.
  int width = 2 * sideColumns + 2 * margin + columns * (1 + box.labelWidth + box.pickWidth);
  // The division rounds up, so 7 picks in 3 columns take 3 rows.
  int height = 2 * edgeRows + headingRows + gapRows + (count + columns - 1) / columns;
  // A width of 20 on 80 columns starts at 31 and ends at 50. A box larger than the screen starts
  // at 1.
  box.left = menu.left > 0 ? menu.left : std::max((kScreenColumns - width) / 2 + 1, 1);
  box.top = menu.top > 0 ? menu.top : std::max((kScreenRows - height) / 2 + 1, 1);
  box.right = box.left + width - 1;
  box.bottom = box.top + height - 1;
  box.firstPickRow = box.top + edgeRows + headingRows + gapRows;
  box.pickColumn = box.left + sideColumns + margin;
  return box;
}

void RunMenu(const MenuSpec& menu, bool removeAfter, int* pick, bool* escaped) {
  int count = PickCountOf(menu);
  // Leaving here also guarantees the clamp of the start pick below a valid range.
  if (count == 0) {
    *pick = 0;
    *escaped = true;
    return;
  }
  MenuBox box = MenuGeometry(menu);
  SavedArea beneath;
  if (removeAfter) beneath = SaveBeneath(box);

  MenuState state;
  state.pick = std::clamp(*pick, 1, count);
  DrawBox(menu, box);
  DrawPicks(menu, box, state.pick);

  Backend* backend = CurrentBackend();
  // Asked once before the loop; without a backend or a mouse, ReadCommand goes straight to the
  // keys.
  bool mouse = backend != nullptr && backend->HasMouse();
  // Kept across the calls of ReadCommand, because a mouse move is measured against earlier
  // reports.
  int referenceRow = 0;
  while (!state.done) {
    Command command = ReadCommand(menu, box, mouse, &referenceRow);
    Act(menu, command, &state);
    // Drawn after the final command as well, so a box that stays on the screen shows the pick that
    // was chosen.
    DrawPicks(menu, box, state.pick);
  }

  if (removeAfter) RestoreArea(beneath);
  *pick = state.pick;
  *escaped = state.escaped;
}
