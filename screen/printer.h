// Printer 1 of the DOS program, here the system's print spooler: text is piped to `lp`.
#pragma once

#include <string>
#include <string_view>
#include <vector>

/// 0 when the print command can be started (found executable on PATH), otherwise 4.
int PrinterState();
/// PrinterState() is 0.
bool PrinterOnline();
/// Pipes text to the print command (started without a shell, its output discarded); true
/// when the command ran and exited with status 0.
bool PrintText(std::string_view text);
/// Replaces the print command ({"lp"} normally); an empty vector restores it.
void SetPrinterCommandForTest(std::vector<std::string> argv);
