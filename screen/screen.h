// The 80 x 25 text screen that all of the program draws into, and the toolkit operations
// on it. Columns and rows count from 1; a foreground of 128 + c is colour c blinking.
// Nothing here talks to a terminal: a backend (backend.h) shows the buffer and delivers keys.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "screen/cells.h"
#include "screen/colours.h"

/// Character set values the screens use.
namespace cp437 {
constexpr std::uint8_t kRightTriangle = 16;
constexpr std::uint8_t kLightShade = 176;
constexpr std::uint8_t kMediumShade = 177;
constexpr std::uint8_t kVerticalSingle = 179;
constexpr std::uint8_t kJointRight = 180;  ///< single line joining from the left
constexpr std::uint8_t kJointLeft = 195;   ///< single line joining to the right
constexpr std::uint8_t kHorizontalSingle = 196;
constexpr std::uint8_t kHorizontalDouble = 205;
constexpr std::uint8_t kFullBlock = 219;
constexpr std::uint8_t kLowerHalf = 220;
constexpr std::uint8_t kUpperHalf = 223;
constexpr std::uint8_t kMiddleDot = 250;
constexpr std::uint8_t kSmallSquare = 254;
}  // namespace cp437

// --- the buffer ---------------------------------------------------------------------------
const Cell& CellAt(int x, int y);
/// Puts a cell back as it was (nothing outside the screen).
void SetCell(int x, int y, const Cell& cell);
int CursorColumn();
int CursorRow();
bool CursorVisible();
/// Text of row y from column x, length characters (CP437 bytes).
std::string ScreenText(int x, int y, int length);

// --- drawing ------------------------------------------------------------------------------
/// s at x, y, cut at column 80; the cursor does not move.
void PutText(int x, int y, int fore, int back, std::string_view s);
/// s centred on row y: it starts at column 40 - length div 2.
void PutCentred(int y, int fore, int back, std::string_view s);
/// n times c; 0 gives the empty text; more than 80 gives one c.
std::string CharRun(int n, std::uint8_t c);
void FillArea(int x1, int y1, int x2, int y2, int fore, int back, std::uint8_t c);
void BlankArea(int x1, int y1, int x2, int y2, int fore, int back);
/// The styles of a frame's lines.
enum FrameStyle : int {
  kNoFrame = 0,
  kSingleFrame = 1,
  kDoubleFrame = 2,
  kDoubleSidesFrame = 3,  ///< double sides, single top and bottom
  kSingleSidesFrame = 4,  ///< single sides, double top and bottom
};

/// A frame of style kNoFrame (blank), kSingleFrame or kDoubleFrame; the inside is blanked.
void FrameArea(int x1, int y1, int x2, int y2, int fore, int back, int style);
/// The lines of a frame on the edge of the area, the inside left as it is, in any of the
/// FrameStyles but kNoFrame; any other style draws nothing.
void DrawFrameLines(int x1, int y1, int x2, int y2, int fore, int back, int style);

/// The cells of an area (cut to the screen) and the cursor, as they were when saved.
struct SavedArea {
  int x1 = 1, y1 = 1, x2 = 0, y2 = 0;
  std::vector<Cell> cells;
  int cursorColumn = 1, cursorRow = 1;
  bool cursorVisible = true;
};
SavedArea SaveArea(int x1, int y1, int x2, int y2);
/// Puts the cells and the cursor of area back.
void RestoreArea(const SavedArea& area);
/// Saves the area and the cursor, then FrameArea.
void OpenWindow(int x1, int y1, int x2, int y2, int fore, int back, int style);
/// Restores the last saved area and cursor; nothing when no window is open.
void CloseWindow();
int OpenWindowCount();
/// A box from x to x + length + 1, rows y to y + 2, s at x + 1, y + 1; waits for a key, takes
/// it and restores the screen beneath.
void NoticeBox(int x, int y, int fore, int back, int style, std::string_view s);

void CursorOff();
void CursorOn();
void MoveCursor(int x, int y);
/// Puts the cursor back where it was, shown or hidden as it was, when the scope ends.
class CursorKeeper {
 public:
  CursorKeeper();
  ~CursorKeeper();
  CursorKeeper(const CursorKeeper&) = delete;
  CursorKeeper& operator=(const CursorKeeper&) = delete;

 private:
  int column_, row_;
  bool visible_;
};
/// The start-up text mode again: the screen cleared, the cursor at 1, 1 and hidden (as
/// start-up leaves it), windows forgotten.
void RestoreScreen();

// --- console output at the cursor ---------------------------------------------------------
/// Colours of console output and of ClearScreen (light grey on black at start).
void SetConsoleColours(int fore, int back);
/// Clears the whole screen in the console colours; cursor to 1, 1.
void ClearScreen();
/// Writes s at the cursor; CR and LF move the cursor, row 25 scrolls.
void ConsoleWrite(std::string_view s);
/// ConsoleWrite(s) and a line end.
void ConsoleWriteLine(std::string_view s);

// --- keyboard and mouse -------------------------------------------------------------------
/// Drops the type-ahead (keys and mouse events).
void FlushKeys();
/// True when a key is waiting; the key is kept.
bool KeyWaiting();
/// Waits until a key is waiting, without taking it.
void WaitForKey();
/// The next key: a character, or 0 and then the scan code at the next call.
int NextKey();
/// Waits until a key or a mouse event is waiting.
void WaitForInput();
/// The next mouse event, false when none is waiting.
bool NextMouseEvent(MouseEvent* event);
/// Key bytes already taken from the backend and not yet read (tests count the script left).
std::size_t QueuedKeyCount();

/// Extended-key scan codes (after a 0 from NextKey), the one table of them.
namespace scan {
constexpr int kF1 = 59;
constexpr int kF2 = 60;
constexpr int kF3 = 61;
constexpr int kF4 = 62;
constexpr int kF5 = 63;
constexpr int kF6 = 64;
constexpr int kF7 = 65;
constexpr int kF8 = 66;
constexpr int kF9 = 67;
constexpr int kF10 = 68;
constexpr int kHome = 71;
constexpr int kUp = 72;
constexpr int kPgUp = 73;
constexpr int kLeft = 75;
constexpr int kRight = 77;
constexpr int kEnd = 79;
constexpr int kDown = 80;
constexpr int kPgDn = 81;
constexpr int kInsert = 82;
constexpr int kDelete = 83;
}  // namespace scan
constexpr int kKeyEnter = 13;
constexpr int kKeyEsc = 27;
constexpr int kKeyBackspace = 8;
constexpr int kKeyTab = 9;

// --- sound and refresh --------------------------------------------------------------------
void Sound(int hz, int ms);
/// 800 Hz for 150 ms, then 600 Hz for 100 ms.
void AlertSound();
/// The wrong-key tone of the fields: 500 Hz, 50 ms.
void ErrorTone();
/// Lets the terminal catch up with the buffer at most every few tens of milliseconds; long
/// passes call it after each step.
void RefreshSoon();
/// Shows the buffer now.
void RefreshNow();

/// Clears the buffer to its start state (blank, light grey on black, cursor 1, 1 shown, no
/// windows, console colours light grey on black, no type-ahead). Tests call it.
void ResetScreenForTest();
