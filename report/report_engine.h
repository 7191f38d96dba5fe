// The report engine: one batch pass over the history (no questions asked; systems missing
// from the cost table are listed), then exactly one output chosen by the run state.
#pragma once

#include <cstdint>

#include "calc/billing.h"
#include "run/run_state.h"

/// The results of the last pass (all zero before the first one).
const PassResults& LastReportResults();

/// The pass and its output. Returns only in node mode, or when endAfterReport is false and
/// no mail was due; every other run ends the program. A missing history or log file ends
/// through HaltNoConfig; an empty or cut history is read error 100 before anything is
/// drawn or written.
void RunReport();
/// The NOSCREEN and PUTMAIL runs: RunReport with the program ending after the report.
void RunUnattendedReport();

/// The pass alone: checks, fresh counters, the progress window, the log scan (unless in
/// node mode), the priced history; the screen is cleared at the end. Fills
/// LastReportResults.
void RunReportPass();

/// True when nodeText is exactly the zone:net/node of a history record; gives the numbers.
bool ParseShortNodeKey(std::string_view text, NodeNumbers* numbers);
