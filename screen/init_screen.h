// Starting the screen: the choice of backend, the end-of-process hook that leaves
// full-screen mode and prints the closing text, and the signal handlers.
#pragma once

#include <string>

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
/// The text left on the screen as the process ends: rows 1 to the last non-blank one,
/// trailing blanks cut, CP437 as UTF-8 (as ASCII stand-ins when utf8 is false, for a
/// locale that is not UTF-8), each line ended by LF; with colours as ANSI sequences when
/// colours is true.
std::string ClosingText(bool colours, bool utf8 = true);
