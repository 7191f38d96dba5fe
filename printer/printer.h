// Printer 1 of the DOS program, here the system's print spooler: text is piped to `lp`.
#pragma once

#include <string>
#include <string_view>
#include <vector>

/// 0 when the print command can be started (found executable on PATH), otherwise 4.
int PrinterState();
/// PrinterState() is 0.
bool PrinterOnline();
/// Pipes text (UTF-8, as the spooler's text filter reads it) to the print command (started without
/// a shell, its output discarded). True when the command ended with status 0: it accepted the job,
/// even if it stopped reading before the end. Otherwise the job was refused: *error is the first
/// line the command wrote on standard error (a spooler says why, e.g. that no printer is set up),
/// or what went wrong when it wrote none.
bool PrintText(std::string_view text, std::string* error);
/// Notes the closing line for a print command that cannot be started, once per run:
/// "dialfee: no print command 'lp' found; install cups-client (or a spooler that provides
/// lp)".
void NoteMissingPrintCommand();
/// Start-up state: a missing print command not yet named in this run.
void ResetPrinter();
