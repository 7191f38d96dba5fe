// The report engine: one batch pass over the history (no questions asked; systems missing
// from the cost table are listed), then exactly one output chosen by the run state.
#pragma once

#include <functional>
#include <string_view>

#include "calc/billing.h"
#include "calc/part_pass.h"
#include "run/run_state.h"

/// The outputs the report engine chooses between; each is handed the pass's results.
struct ReportOutputs {
  std::function<void(const PassResults&)> nodeResults;
  std::function<bool(const PassResults&)> netmailReport;  ///< false: no message came of it
  /// The check; the function, when given, is called once CostWatch's table warning has been
  /// mailed, before the run ends on it.
  std::function<void(const PassResults&, const std::function<void()>&)> costWatchCheck;
  std::function<bool(const PassResults&)> resultsText;  ///< false: the printer refused it
  /// When given, called once the report has reached the sysop: the results mailed or
  /// written, or CostWatch's table warning mailed instead (before the run ends on it).
  std::function<void()> reported;
};
/// The real outputs: the node results window, the netmail results report, the CostWatch
/// check and the results text.
ReportOutputs DefaultReportOutputs();

/// The pass and its output. Returns only in node mode, or when endAfterReport is false and
/// no mail was due; every other run ends the program. A missing history or log file ends
/// through HaltNoConfig; an empty or cut history is read error 100 before anything is
/// drawn or written. Returns false when the printer refused the results text.
/// outputs.reported is called as it says; never in node mode, nor when the mail, the
/// table warning or the results text did not come about.
bool RunReport(const ReportOutputs& outputs = DefaultReportOutputs());
/// The NOSCREEN and PUTMAIL runs: RunReport with the program ending after the report.
void RunUnattendedReport();

/// The pass alone: checks, fresh counters, the progress window, the log scan (unless in
/// node mode), the priced history; the screen is cleared at the end. costTableComplete is
/// set at its start and cleared by a system missing from the table in this pass.
PassResults RunReportPass();

/// How the report's pass over records history records is shared out where the run may use
/// processors processors: in parts on worker threads beside the log's parts where there are
/// processors enough for both, on one thread otherwise and in node mode.
PartPass ReportPassParts(std::int64_t records, int processors, bool nodeMode);

/// True when nodeText is exactly the zone:net/node of a history record; gives the numbers.
bool ParseShortNodeKey(std::string_view text, NodeNumbers* numbers);
