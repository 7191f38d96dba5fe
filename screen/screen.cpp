// The cell buffer, the window stack, console output at the cursor, the key and mouse
// queues and the refresh pacing.
#include "screen/screen.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <deque>
#include <vector>

#include "core/process.h"
#include "core/program_messages.h"
#include "screen/backend.h"

namespace {

/// Mouse events nobody reads (a field waiting while the pointer moves) are kept only this far.
constexpr std::size_t kMouseQueueLimit = 64;
constexpr auto kRefreshInterval = std::chrono::milliseconds(30);

// The one state behind every function here. The cursor counts from 1 and must stay on the screen,
// since console output writes at it unchecked. The windows form a stack with the newest last. The
// keys are raw bytes, so an extended key takes two entries.
struct ScreenState {
  std::array<Cell, kScreenColumns * kScreenRows> cells{};
  int cursorColumn = 1;
  int cursorRow = 1;
  bool cursorVisible = true;
  int consoleFore = kLightGrey;
  int consoleBack = kBlack;
  std::vector<SavedArea> windows;
  std::deque<std::uint8_t> keys;
  std::deque<MouseEvent> mice;
  std::chrono::steady_clock::time_point lastShow{};
};

ScreenState& S() {
  static ScreenState state;
  return state;
}

// Rows lie one after another: 1, 1 is index 0, 1, 2 is index 80 and 80, 25 is index 1999. There is
// no range check, so callers clip or test with OnScreen first.
Cell& At(int x, int y) {
  return S().cells[static_cast<std::size_t>((y - 1) * kScreenColumns + x - 1)];
}

bool OnScreen(int x, int y) { return x >= 1 && x <= kScreenColumns && y >= 1 && y <= kScreenRows; }

// The low four bits of fore are the colour and bit 128 is the blink: 142 gives colour 14 blinking.
// Only three bits of back are kept, so a background is 0 to 7.
Cell MakeCell(std::uint8_t ch, int fore, int back) {
  Cell cell;
  cell.ch = ch;
  cell.fore = static_cast<std::uint8_t>(fore & 15);
  cell.back = static_cast<std::uint8_t>(back & 7);
  cell.blink = (fore & 128) != 0;
  return cell;
}

/// Clips a rectangle to the screen; false when nothing of it is left.
bool Clip(int* x1, int* y1, int* x2, int* y2) {
  *x1 = std::max(*x1, 1);
  *y1 = std::max(*y1, 1);
  *x2 = std::min(*x2, kScreenColumns);
  *y2 = std::min(*y2, kScreenRows);
  // Also false for a rectangle given with its corners reversed. Columns 70 to 90 become 70 to 80.
  return *x1 <= *x2 && *y1 <= *y2;
}

void Put(int x, int y, const Cell& cell) {
  if (OnScreen(x, y)) At(x, y) = cell;
}

void Show() {
  ScreenState& s = S();
  // Noted even when there is no backend, so RefreshSoon keeps its pace either way.
  s.lastShow = std::chrono::steady_clock::now();
  if (Backend* backend = CurrentBackend()) {
    backend->Show(s.cells.data(), s.cursorColumn, s.cursorRow, s.cursorVisible);
  }
}

void AddMice(const std::vector<MouseEvent>& mice) {
  for (const MouseEvent& event : mice) {
    // The oldest event goes first, so the latest pointer position survives.
    if (S().mice.size() == kMouseQueueLimit) S().mice.pop_front();
    S().mice.push_back(event);
  }
}

/// Asks the backend for input; false when the input has ended for good.
bool PollBackend(int timeoutMs) {
  Backend* backend = CurrentBackend();
  if (backend == nullptr) return false;
  std::vector<std::uint8_t> keys;
  std::vector<MouseEvent> mice;
  bool open = backend->Poll(timeoutMs, &keys, &mice);
  S().keys.insert(S().keys.end(), keys.begin(), keys.end());
  AddMice(mice);
  // Input that arrives together with the end still counts as open. The caller handles it first,
  // and a later poll reports the end.
  return open || !keys.empty() || !mice.empty();
}

/// Blocks until ready() holds, showing the buffer first; the end of input ends the run.
template <typename Ready>
void BlockUntil(Ready ready) {
  // The condition is tested before anything is shown, so reading keys already queued costs no
  // redraw. A mouse event can end a poll without satisfying WaitForKey, and the loop then polls
  // again.
  while (!ready()) {
    Show();
    if (!PollBackend(-1) && !ready()) {
      EndWithMessage(ProgramMessage("input ended while waiting for a key"), 1);
    }
  }
}

void ScrollUp() {
  ScreenState& s = S();
  // A forward copy is right for this overlap, because the destination lies before the source.
  std::copy(s.cells.begin() + kScreenColumns, s.cells.end(), s.cells.begin());
  const Cell blank = MakeCell(' ', s.consoleFore, s.consoleBack);
  std::fill(s.cells.end() - kScreenColumns, s.cells.end(), blank);
}

void LineFeed() {
  ScreenState& s = S();
  if (s.cursorRow >= kScreenRows) {
    s.cursorRow = kScreenRows;
    ScrollUp();
  } else {
    ++s.cursorRow;
  }
}

}  // namespace

const Cell& CellAt(int x, int y) {
  static const Cell outside;
  // On the screen this refers to the live cell, which later drawing changes; copy it to keep the
  // old value.
  return OnScreen(x, y) ? At(x, y) : outside;
}

void SetCell(int x, int y, const Cell& cell) { Put(x, y, cell); }

int CursorColumn() { return S().cursorColumn; }
int CursorRow() { return S().cursorRow; }
bool CursorVisible() { return S().cursorVisible; }

std::string ScreenText(int x, int y, int length) {
  std::string text;
  for (int i = 0; i < length; ++i) text.push_back(static_cast<char>(CellAt(x + i, y).ch));
  return text;
}

void PutText(int x, int y, int fore, int back, std::string_view s) {
  if (y < 1 || y > kScreenRows) return;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Columns left of 1 are skipped by Put, not shifted: "abc" at x = -1 shows only the c, in
    // column 1.
    const int column = x + static_cast<int>(i);
    if (column > kScreenColumns) break;
    Put(column, y, MakeCell(static_cast<std::uint8_t>(s[i]), fore, back));
  }
}

void PutCentred(int y, int fore, int back, std::string_view s) {
  // Seven characters start at 40 - 3 = column 37.
  PutText(40 - static_cast<int>(s.size()) / 2, y, fore, back, s);
}

std::string CharRun(int n, std::uint8_t c) {
  // Must come before the cast below, which would turn a negative count into a huge size.
  if (n <= 0) return {};
  if (n > kScreenColumns) return std::string(1, static_cast<char>(c));
  return std::string(static_cast<std::size_t>(n), static_cast<char>(c));
}

void FillArea(int x1, int y1, int x2, int y2, int fore, int back, std::uint8_t c) {
  // Clipping first is what makes the unchecked At below valid.
  if (!Clip(&x1, &y1, &x2, &y2)) return;
  const Cell cell = MakeCell(c, fore, back);
  for (int y = y1; y <= y2; ++y) {
    for (int x = x1; x <= x2; ++x) At(x, y) = cell;
  }
}

void BlankArea(int x1, int y1, int x2, int y2, int fore, int back) {
  FillArea(x1, y1, x2, y2, fore, back, ' ');
}

void FrameArea(int x1, int y1, int x2, int y2, int fore, int back, int style) {
  BlankArea(x1, y1, x2, y2, fore, back);
  // kNoFrame and any other style is the blanked edge.
  if (style == kSingleFrame || style == kDoubleFrame)
    DrawFrameLines(x1, y1, x2, y2, fore, back, style);
}

// The edges are not clipped as a rectangle; Put drops single cells instead. A frame that runs off
// the screen therefore loses that side, where clipping would draw a false edge at the border. The
// corners come last, and the loops leave their cells out.
void DrawFrameLines(int x1, int y1, int x2, int y2, int fore, int back, int style) {
  struct Lines {
    std::uint8_t topLeft, top, topRight, side, bottomLeft, bottom, bottomRight;
  };
  static constexpr Lines kStyles[] = {
      {218, 196, 191, 179, 192, 196, 217},  // single
      {201, 205, 187, 186, 200, 205, 188},  // double
      {214, 196, 183, 186, 211, 196, 189},  // double sides, single top and bottom
      {213, 205, 184, 179, 212, 205, 190},  // single sides, double top and bottom
  };
  if (style < kSingleFrame || style > kSingleSidesFrame) return;
  const Lines& lines = kStyles[style - kSingleFrame];
  for (int x = x1 + 1; x < x2; ++x) {
    Put(x, y1, MakeCell(lines.top, fore, back));
    Put(x, y2, MakeCell(lines.bottom, fore, back));
  }
  for (int y = y1 + 1; y < y2; ++y) {
    Put(x1, y, MakeCell(lines.side, fore, back));
    Put(x2, y, MakeCell(lines.side, fore, back));
  }
  Put(x1, y1, MakeCell(lines.topLeft, fore, back));
  Put(x2, y1, MakeCell(lines.topRight, fore, back));
  Put(x1, y2, MakeCell(lines.bottomLeft, fore, back));
  Put(x2, y2, MakeCell(lines.bottomRight, fore, back));
}

SavedArea SaveArea(int x1, int y1, int x2, int y2) {
  SavedArea saved{x1, y1, x2, y2, {}, S().cursorColumn, S().cursorRow, S().cursorVisible};
  // The clipped corners are stored, so RestoreArea walks exactly the cells saved. An area wholly
  // off the screen saves no cells, only the cursor.
  if (Clip(&saved.x1, &saved.y1, &saved.x2, &saved.y2)) {
    for (int y = saved.y1; y <= saved.y2; ++y) {
      for (int x = saved.x1; x <= saved.x2; ++x) saved.cells.push_back(At(x, y));
    }
  }
  return saved;
}

void RestoreArea(const SavedArea& saved) {
  std::size_t i = 0;
  if (!saved.cells.empty()) {
    for (int y = saved.y1; y <= saved.y2; ++y) {
      // Cells come back in the row-by-row order SaveArea pushed them; change both loops together.
      for (int x = saved.x1; x <= saved.x2; ++x) At(x, y) = saved.cells[i++];
    }
  }
  S().cursorColumn = saved.cursorColumn;
  S().cursorRow = saved.cursorRow;
  S().cursorVisible = saved.cursorVisible;
}

void OpenWindow(int x1, int y1, int x2, int y2, int fore, int back, int style) {
  // Saved before the frame is drawn, or closing would bring the frame back. Overlapping windows
  // come off in reverse order of opening.
  S().windows.push_back(SaveArea(x1, y1, x2, y2));
  FrameArea(x1, y1, x2, y2, fore, back, style);
}

void CloseWindow() {
  if (S().windows.empty()) return;
  RestoreArea(S().windows.back());
  S().windows.pop_back();
}

int OpenWindowCount() { return static_cast<int>(S().windows.size()); }

void NoticeBox(int x, int y, int fore, int back, int style, std::string_view s) {
  // One column more than the text on each side: "abc" at x = 10 fills 11 to 13 and the box ends at
  // 14.
  const int x2 = x + static_cast<int>(s.size()) + 1;
  const SavedArea beneath = SaveArea(x, y, x2, y + 2);
  FrameArea(x, y, x2, y + 2, fore, back, style);
  PutText(x + 1, y + 1, fore, back, s);
  // Takes the scan code too when the key is an extended one, so that it is not read later as a
  // character.
  if (NextKey() == 0) NextKey();
  RestoreArea(beneath);
}

void CursorOff() { S().cursorVisible = false; }
void CursorOn() { S().cursorVisible = true; }

void MoveCursor(int x, int y) {
  // The clamp keeps the cursor valid for ConsoleWrite, which stores through At without a check.
  S().cursorColumn = std::clamp(x, 1, kScreenColumns);
  S().cursorRow = std::clamp(y, 1, kScreenRows);
}

CursorKeeper::CursorKeeper()
    : column_(S().cursorColumn), row_(S().cursorRow), visible_(S().cursorVisible) {}

CursorKeeper::~CursorKeeper() {
  S().cursorColumn = column_;
  S().cursorRow = row_;
  S().cursorVisible = visible_;
}

void RestoreScreen() {
  ScreenState& s = S();
  s.consoleFore = kLightGrey;
  s.consoleBack = kBlack;
  // The saved areas are dropped without being restored, since the whole screen is cleared next.
  // The console colours are set first because ClearScreen fills with them.
  s.windows.clear();
  ClearScreen();
  // Hidden, as the program keeps it from start-up on wherever no field is open; a field
  // shows it while it is edited.
  s.cursorVisible = false;
}

void SetConsoleColours(int fore, int back) {
  S().consoleFore = fore;
  S().consoleBack = back;
}

void ClearScreen() {
  FillArea(1, 1, kScreenColumns, kScreenRows, S().consoleFore, S().consoleBack, ' ');
  S().cursorColumn = 1;
  S().cursorRow = 1;
}

void ConsoleWrite(std::string_view text) {
  ScreenState& s = S();
  for (char c : text) {
    if (c == '\r') {
      s.cursorColumn = 1;
    } else if (c == '\n') {
      // A line feed alone keeps the column; only a carriage return goes back to column 1.
      LineFeed();
    } else {
      At(s.cursorColumn, s.cursorRow) =
          MakeCell(static_cast<std::uint8_t>(c), s.consoleFore, s.consoleBack);
      // The wrap comes as soon as column 80 is written. A full line of 80 followed by CR LF thus
      // leaves an empty row after it, and a character at 80, 25 scrolls the screen at once.
      if (++s.cursorColumn > kScreenColumns) {
        s.cursorColumn = 1;
        LineFeed();
      }
    }
  }
}

void ConsoleWriteLine(std::string_view s) {
  ConsoleWrite(s);
  ConsoleWrite("\r\n");
}

void FlushKeys() {
  S().keys.clear();
  S().mice.clear();
  // Input may also wait in the backend, so emptying the two queues alone would not be enough.
  if (Backend* backend = CurrentBackend()) backend->DropTypeAhead();
}

bool KeyWaiting() {
  // Lets a loop that only asks for keys keep the display up to date. The poll after it does not
  // wait, and is skipped while keys are queued.
  RefreshSoon();
  if (S().keys.empty()) PollBackend(0);
  return !S().keys.empty();
}

void WaitForKey() {
  BlockUntil([] { return !S().keys.empty(); });
}

int NextKey() {
  WaitForKey();
  const int key = S().keys.front();
  S().keys.pop_front();
  return key;
}

void WaitForInput() {
  BlockUntil([] { return !S().keys.empty() || !S().mice.empty(); });
}

bool NextMouseEvent(MouseEvent* event) {
  // The poll can bring in keys as well; they stay queued for NextKey.
  if (S().mice.empty()) PollBackend(0);
  if (S().mice.empty()) return false;
  *event = S().mice.front();
  S().mice.pop_front();
  return true;
}

std::size_t QueuedKeyCount() { return S().keys.size(); }

void Sound(int hz, int ms) {
  if (Backend* backend = CurrentBackend()) backend->Sound(hz, ms);
}

void AlertSound() {
  Sound(800, 150);
  Sound(600, 100);
}

void ErrorTone() { Sound(500, 50); }

void RefreshSoon() {
  if (std::chrono::steady_clock::now() - S().lastShow >= kRefreshInterval) Show();
}

void RefreshNow() { Show(); }

void ResetScreenForTest() {
  ScreenState& s = S();
  s.cells.fill(Cell{});
  s.cursorColumn = 1;
  s.cursorRow = 1;
  s.cursorVisible = true;
  s.consoleFore = kLightGrey;
  s.consoleBack = kBlack;
  s.windows.clear();
  s.keys.clear();
  s.mice.clear();
  // Forgets the last showing, so an earlier test's refresh does not hold back the next
  // RefreshSoon.
  s.lastShow = {};
}
