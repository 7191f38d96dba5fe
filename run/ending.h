// The ways a DIALFEE run ends.
#pragma once

/// Clears the screen, shows the closing lines of the run mode, ends with status 0.
[[noreturn]] void ExitProgram();
/// The unattended run found no history or log file: the halt notice, 2 s, status 0.
[[noreturn]] void HaltNoConfig();
