// What shows the screen buffer and delivers keys: a real terminal (ncurses), a stream of
// key bytes from a non-terminal standard input, or the headless backend of the tests.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "screen/screen.h"

class Backend {
 public:
  virtual ~Backend() = default;
  /// Shows the 25 x 80 cells (row-major) and the cursor.
  virtual void Show(const Cell* cells, int cursorColumn, int cursorRow, bool cursorVisible) = 0;
  /// Waits up to timeoutMs (-1: as long as it takes) for input and appends the key bytes
  /// (0 and the scan code for an extended key) and mouse events that came. Returns false when
  /// the input has ended for good and nothing was appended.
  virtual bool Poll(int timeoutMs, std::vector<std::uint8_t>* keys,
                    std::vector<MouseEvent>* mice) = 0;
  virtual void Sound(int hz, int ms) = 0;
  /// Drops keys typed ahead that the backend holds but has not delivered (FlushKeys); a
  /// scripted input keeps its keys, as they stand for keys typed later.
  virtual void DropTypeAhead() {}
  /// Leaves full-screen mode; called once when the program ends (also from signals).
  virtual void Leave() = 0;
  /// True when a mouse can send events.
  virtual bool HasMouse() const { return false; }
  /// True when the closing screen text is printed to standard output at the end.
  virtual bool PrintsClosingText() const { return true; }
};

/// Whether the run can do its work without anybody seeing the screen.
enum class ScreenNeed { kRequired, kOptional };

/// Picks the backend for this process (terminal when standard input and output are
/// terminals, else the stream backend; a backend already installed stays; a terminal that
/// cannot show the screen ends the process at once with one line naming TERM on standard
/// error and status 1, unless the screen is optional, when the stream backend is used),
/// registers the
/// end-of-process hook (leave full-screen mode, print the closing text) and the signal
/// handlers (every fatal signal leaves full-screen mode first, see InstallFatalSignalHandlers;
/// SIGWINCH only marks the terminal for a new layout).
void InitScreen(ScreenNeed need = ScreenNeed::kRequired);
/// Installs a backend (tests install the headless one).
void SetBackend(std::unique_ptr<Backend> backend);
Backend* CurrentBackend();

/// The text left on the screen as the process ends: rows 1 to the last non-blank one,
/// trailing blanks cut, CP437 as UTF-8 (as ASCII stand-ins when utf8 is false, for a
/// locale that is not UTF-8), each line ended by LF; with colours as ANSI sequences when
/// colours is true.
std::string ClosingText(bool colours, bool utf8 = true);
