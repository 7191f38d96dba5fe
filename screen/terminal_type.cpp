// The terminfo probe. Kept apart because term.h defines a macro for every capability name.
#include "screen/terminal_type.h"

#include <unistd.h>

#include "screen/curses_include.h"

#if __has_include(<ncursesw/term.h>)
#include <ncursesw/term.h>
#else
#include <term.h>
#endif

TerminalType CheckTerminalType(const char* term) {
  int error = 0;
  // setupterm, unlike a failed newterm, leaves nothing allocated behind.
  if (setupterm(term, STDOUT_FILENO, &error) != OK) return TerminalType::kUnknown;
  const char* cursorAddress = tigetstr("cup");
  const bool movesCursor =
      cursorAddress != nullptr && cursorAddress != reinterpret_cast<const char*>(-1);
  del_curterm(cur_term);
  return movesCursor ? TerminalType::kUsable : TerminalType::kNoCursorMotion;
}
