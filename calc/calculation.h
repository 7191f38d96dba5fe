// Calculate: the configuration checks, the log scan and the one pass over the history that
// prices every call, then the result pages.
#pragma once

#include <functional>

#include "calc/result_pages.h"

/// What Calculate calls outside itself; tests pass their own.
struct CalculationCalls {
  std::function<void()> configurationDialog;
  ResultPageCalls resultPages;
};
/// The configuration dialog and the result pages' own calls.
CalculationCalls DefaultCalculationCalls();

/// The interactive calculation (main menu and the CALC switch). Under the CALC switch
/// without DIALFEE.CFG the program ends with a notice; otherwise it returns when the user
/// leaves the result pages (or, under the CALC switch, ends the program there).
void RunCalculation(const CalculationCalls& calls = DefaultCalculationCalls());
