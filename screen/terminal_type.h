// Whether a terminal type can show the screen, asked of the terminfo database before curses
// takes over the terminal.
#pragma once

enum class TerminalType {
  kUsable,
  kUnknown,         ///< no terminfo entry of that name here
  kNoCursorMotion,  ///< dumb or a printing terminal: the cursor cannot be placed
};

TerminalType CheckTerminalType(const char* term);
