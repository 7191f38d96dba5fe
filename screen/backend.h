// What shows the screen buffer and delivers keys: a real terminal (ncurses), a stream of
// key bytes from a non-terminal standard input, or the headless backend of the tests. The
// choice between them at start-up is init_screen.h.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "screen/cells.h"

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

/// Installs a backend (tests install the headless one).
void SetBackend(std::unique_ptr<Backend> backend);
Backend* CurrentBackend();

/// Leaves full-screen mode of the backend installed, if any; safe in a signal handler.
void LeaveBackendForSignal();
