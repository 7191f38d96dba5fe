// Calls that would point up a layer. The shell fills the table at start-up; every other call
// between parts is a plain call.
#pragma once

struct Handovers {
  /// The report engine, from the result pages' F2 and F9 (report/ lies above calc/); false
  /// when the printer refused the results.
  bool (*runReport)() = nullptr;
};

/// The table; no entry is ever null.
Handovers& TheHandovers();
/// Every entry back to its start value.
void ResetHandovers();
