// Calculate: the configuration checks, the log scan and the one pass over the history that
// prices every call, then the result pages.
#pragma once

/// The interactive calculation (main menu and the CALC switch). Under the CALC switch
/// without DIALFEE.CFG the program ends with a notice; otherwise it returns when the user
/// leaves the result pages (or, under the CALC switch, ends the program there).
void RunCalculation();
