// The program's own lines: its name before them, the files they name shown absolute, the
// system's reasons, and every line made safe for a terminal.
#pragma once

#include <string>
#include <string_view>

/// The POSIX path made absolute and normal, as the lines that name a file show it, so that a
/// cron mail names the place whatever the folder the job ran in; empty when the current
/// folder cannot be told.
std::string AbsolutePath(std::string_view path);
/// The name that the program's own lines on standard error start with ("dialfee" unless set).
void SetProgramName(std::string_view name);
/// text as one of the program's own lines: "dialfee: " + text (or the name set).
std::string ProgramMessage(std::string_view text);
/// The system's text for an errno value, e.g. "No space left on device".
std::string ErrnoText(int err);
/// line as it is printed: control bytes (0-31, 127 and the C1 controls in UTF-8 form) as
/// \xNN, so that no text from a file can steer the terminal.
std::string PrintableLine(std::string_view line);
