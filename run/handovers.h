// Calls that would point up a layer, and the hooks of parts still to come. The shell fills
// the table at start-up; every other call between parts is a plain call.
#pragma once

struct PassResults;  // calc/billing.h: what a pass hands to its outputs

struct Handovers {
  void (*costWatchRun)() = nullptr;  ///< COSTWATCH switch
  void (*fridayRun)() = nullptr;     ///< FRIDAY switch
  void (*askNode)() = nullptr;       ///< Ask node, analyser menu pick 3
  /// The report engine, from the result pages' F2 and F9 (report/ lies above calc/); false
  /// when the printer refused the results.
  bool (*runReport)() = nullptr;
  /// The report engine's outputs still to come; they get the results of its pass.
  void (*costWatchCheck)(const PassResults& results) = nullptr;
  void (*nodeResults)(const PassResults& results) = nullptr;
};

/// The table; no entry is ever null.
Handovers& TheHandovers();
/// Every entry back to its start value.
void ResetHandovers();
