// Calls from a part to a part beside or above it. The shell fills the table at start-up;
// every entry starts as a hook that does nothing (or ends the run, for the unattended runs).
#pragma once

struct Handovers {
  void (*costWatchRun)() = nullptr;       ///< COSTWATCH switch
  void (*unattendedReport)() = nullptr;   ///< NOSCREEN and PUTMAIL switches
  void (*fridayRun)() = nullptr;          ///< FRIDAY switch
  void (*calculate)() = nullptr;          ///< Calculate, menu pick 3 and the CALC switch
  void (*configurationDialog)() = nullptr;
  void (*costTableEditor)() = nullptr;
  void (*analyserMenu)() = nullptr;
  void (*runReport)() = nullptr;          ///< the report engine (result pages F2, F9)
  /// The report engine's hand-overs to the parts it chooses between after its pass; they
  /// read the pass's results from report/report_engine.h.
  void (*costWatchCheck)() = nullptr;
  void (*nodeResults)() = nullptr;
  void (*askNode)() = nullptr;  ///< Ask node, analyser menu pick 3
};

/// The table; entries are never null once the shell has filled it.
Handovers& TheHandovers();
