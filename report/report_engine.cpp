// The report engine's pass over the history and its choice of output.
#include "report/report_engine.h"

#include <cstdio>
#include <string>

#include "core/dospath.h"
#include "core/process.h"
#include "core/processors.h"
#include "core/program_messages.h"
#include "mailer/history.h"
#include "mailer/log_scan.h"
#include "report/cost_watch.h"
#include "report/netmail_report.h"
#include "report/node_results.h"
#include "report/results_text.h"
#include "run/ending.h"
#include "run/halt_reason.h"
#include "screen/screen.h"

namespace {

RecordFilter FilterOf(const RunState& state) {
  RecordFilter filter;
  filter.nodeMode = state.nodeMode;
  if (state.nodeMode) filter.matchable = ParseShortNodeKey(state.nodeText.View(), &filter.node);
  return filter;
}

/// Fresh counters, an empty list of missing systems, and a table taken as complete until
/// this pass meets a system it lacks: the flag describes this pass only.
void StartFresh(RunState* state) {
  state->costTableComplete = true;
  for (Counted<60>& slot : state->unregisteredCalls) slot.clear();
}

/// An input the pass needs is missing: the halt, and on standard error which one and why.
[[noreturn]] void HaltForMissingInput() {
  const std::string_view log = TheSettings().logFile.View();
  if (!FileExists(kConfigFileName)) {
    SayWhyHalted(kConfigFileName);
  } else if (!FileExists(HistoryFileName())) {
    SayWhyHalted(HistoryFileName());
  } else if (log.empty()) {
    AddClosingMessage(ProgramMessage(std::string(kConfigFileName) + ": no log file is set"));
  } else {
    SayWhyHalted(log);
  }
  HaltNoConfig();
}

}  // namespace

bool ParseShortNodeKey(std::string_view text, NodeNumbers* numbers) {
  // A full node key with point 0 parses exactly when text is a zone:net/node key.
  std::string key(text);
  key += ".0";
  return ParseNodeKey(key, numbers);
}

namespace {

bool ReadHistoryAhead(bool nodeMode) {
  // Beside the log's parts, two processors are busy with the pass and the parts already: a
  // thread reading the history ahead would only move its copy onto the other processor,
  // and each block from one processor's cache to the other's (measured: more processor
  // time in all, and longer runs where busy loops share the two processors).
  return nodeMode || UsableProcessors() > 2;
}

/// Processors a run needs before its pass is shared out beside the log's parts. Measured
/// (NOSCREEN over 1,000,000 records, perf stat, the pass in parts against one thread): 15
/// processors 9.5-10.0 ms against 13.7-14.2, 8 and 10 processors 10.4-10.7 against
/// 12.6-12.8, 6 processors 12.1-12.8 against 12.6-14.5, 4 or fewer as fast or slower: the
/// workers take the processors the log's parts count on.
constexpr int kPartsBesideTheLog = 8;

}  // namespace

PartPass ReportPassParts(std::int64_t records, int processors, bool nodeMode) {
  // Node mode stays on one thread: its pass reads the table only for the node's calls,
  // where the pass in parts would freeze all of it first.
  if (nodeMode || processors < kPartsBesideTheLog) return PartPass{};
  return PartPassFor(records, processors);
}

PassResults RunReportPass() {
  RunState& state = TheRunState();
  CursorOff();
  if (!FileExists(HistoryFileName()) || !FileExists(TheSettings().logFile.View())) {
    HaltForMissingInput();
  }
  StartFresh(&state);
  const RecordFilter filter = FilterOf(state);

  // The size is checked before anything is drawn, scanned or written: an empty or cut
  // history ends the run with read error 100 and leaves every output as it was.
  HistoryReader reader;
  // Read ahead only where one thread prices it: the pass in parts reads its parts itself.
  reader.OpenForPass(HistoryFilePath(), false);
  const PartPass parts = ReportPassParts(reader.recordCount(), UsableProcessors(), state.nodeMode);
  if (parts.workers == 0 && ReadHistoryAhead(state.nodeMode)) reader.ReadAhead();
  OpenWindow(1, 1, 42, 3, kLightGrey, kBlack, kSingleFrame);
  // The log is counted beside the pass: the two read different files and meet only here.
  BackgroundLogScan logScan;
  if (!state.nodeMode) logScan.Start();
  ProgressBar bar(2, 2, kBlue, kBlack);
  PricedCalls priced;
  if (!PriceCallsInParts(&reader, filter, &bar, parts, nullptr, &priced)) {
    priced = PriceCalls(&reader, RateSource::kCarryOver, filter, &bar);
  }
  const LogCounts logCounts = logScan.Finish();
  const PassResults results = FinishPass(priced, logCounts, TheSettings().startUnitCost);
  reader.Close();
  CloseWindow();
  ClearScreen();
  return results;
}

ReportOutputs DefaultReportOutputs() {
  ReportOutputs outputs;
  outputs.nodeResults = ShowNodeResults;
  outputs.netmailReport = SendNetmailReport;
  outputs.costWatchCheck = CostWatchCheck;
  outputs.resultsText = WriteResultsText;
  return outputs;
}

bool RunReport(const ReportOutputs& outputs) {
  const PassResults results = RunReportPass();
  const RunState& state = TheRunState();
  const Settings& settings = TheSettings();
  if (state.nodeMode) {
    outputs.nodeResults(results);
    return true;
  }
  const auto reported = [&outputs] {
    if (outputs.reported) outputs.reported();
  };
  if (state.mailNow && settings.autoMail) {
    if (outputs.netmailReport(results)) {
      reported();
    } else {
      ReportNetmailFailure();
    }
    ExitProgram();
  }
  if (settings.costWatch) outputs.costWatchCheck(results, outputs.reported);
  const bool written = outputs.resultsText(results);
  if (written) reported();
  if (state.endAfterReport) ExitProgram();
  return written;
}

void RunUnattendedReport() {
  RunReport();
  ExitProgram();  // reached only if a caller cleared endAfterReport; an unattended run ends
}
