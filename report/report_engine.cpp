// The report engine's pass over the history and its choice of output.
#include "report/report_engine.h"

#include <cstdio>
#include <string>

#include "core/dospath.h"
#include "core/process.h"
#include "costtable/cost_table.h"
#include "mailer/history.h"
#include "mailer/log_scan.h"
#include "report/netmail_report.h"
#include "report/results_text.h"
#include "netmail/message_writer.h"
#include "run/ending.h"
#include "run/halt_reason.h"
#include "run/handovers.h"
#include "screen/screen.h"

namespace {

ReportResults lastResults;

/// Which records the pass counts: all of them, or in node mode those whose zone:net/node
/// is nodeText. Compared as numbers, so that no text is built per record.
struct RecordFilter {
  bool nodeMode = false;
  bool matchable = false;  ///< nodeText is the zone:net/node of some record
  NodeNumbers node;

  bool Counts(const HistoryRecord& r) const {
    if (!nodeMode) return true;
    return matchable && r.zone == node.zone && r.net == node.net && r.node == node.node;
  }
};

RecordFilter FilterOf(const RunState& state) {
  RecordFilter filter;
  filter.nodeMode = state.nodeMode;
  if (state.nodeMode) filter.matchable = ParseShortNodeKey(state.nodeText.View(), &filter.node);
  return filter;
}

void StartFresh(RunState* state) {
  state->logCounts = LogCounts{};
  state->reducedDayCalls = 0;
  for (Counted<60>& slot : state->unregisteredCalls) slot.clear();
}

/// Prices the counted records of the open history. The rates carry over from call to call:
/// a system missing from the table is priced with the rates of the call before it.
void PricePass(HistoryReader* reader, const RecordFilter& filter, CalcTotals* totals) {
  const Settings& settings = TheSettings();
  const NightWindow night = NightWindowOf(settings);
  const int negotiation = settings.negotiationSeconds;
  HistoryBar bar(2, 2, 1, 0);
  double dayRate = 0;
  double nightRate = 0;
  HistoryRecord record;
  while (reader->Next(&record)) {
    if (!filter.Counts(record)) continue;
    const CallFacts call = CallFactsOf(record);
    CountRecord(totals, call.date);
    LookupForReport(record, &dayRate, &nightRate);
    PriceCall(totals, call, dayRate, nightRate, night, negotiation);
    bar.Update(reader->recordsRead(), reader->recordCount());
  }
}

/// The message could not be written: one plain line on standard error, printed when the
/// program ends, after the screen has left full-screen mode, with the reason.
void ReportNetmailFailure(std::string_view dir) {
  std::string reason = FolderProblem(dir);
  if (NextMessageNumber(dir) >= kHighestMessageNumber) {
    reason = ResolvePath(dir) + ": holds message " + std::to_string(kHighestMessageNumber) +
             ", the highest number";
  }
  AddClosingMessage("Netmail could not be written to " + std::string(dir) + ": " + reason);
}

/// An input the pass needs is missing: the halt, and on standard error which one and why.
[[noreturn]] void HaltForMissingInput() {
  const std::string_view log = TheSettings().logFile.View();
  if (!FileExists(kConfigFileName)) {
    SayWhyHalted(kConfigFileName);
  } else if (!FileExists(HistoryFileName())) {
    SayWhyHalted(HistoryFileName());
  } else if (log.empty()) {
    AddClosingMessage("dialfee: " + std::string(kConfigFileName) + ": no log file is set");
  } else {
    SayWhyHalted(log);
  }
  HaltNoConfig();
}

}  // namespace

const ReportResults& LastReportResults() { return lastResults; }

bool ParseShortNodeKey(std::string_view text, NodeNumbers* numbers) {
  // A full node key with point 0 parses exactly when text is a zone:net/node key.
  std::string key(text);
  key += ".0";
  return ParseNodeKey(key, numbers);
}

void RunReportPass() {
  RunState& state = TheRunState();
  const Settings& settings = TheSettings();
  CursorOff();
  if (!FileExists(HistoryFileName()) || !FileExists(settings.logFile.View())) HaltForMissingInput();
  StartFresh(&state);
  CalcTotals totals;
  if (state.nodeMode) totals.callCount = 0;
  const RecordFilter filter = FilterOf(state);

  // The size is checked before anything is drawn, scanned or written: an empty or cut
  // history ends the run with read error 100 and leaves every output as it was.
  HistoryReader reader;
  reader.OpenForPass(HistoryFilePath());
  OpenWindow(1, 1, 42, 3, 7, 0, 1);
  if (!state.nodeMode) ScanLogBatch();
  PricePass(&reader, filter, &totals);
  reader.Close();
  FinishTotals(&totals);
  CloseWindow();
  ClearScreen();

  lastResults.totals = totals;
  lastResults.log = state.logCounts;
  lastResults.reducedDayCalls = state.reducedDayCalls;
  lastResults.derived = DeriveResults(totals, state.logCounts, settings.startUnitCost);
}

void RunReport() {
  RunReportPass();
  const RunState& state = TheRunState();
  const Settings& settings = TheSettings();
  if (state.nodeMode) {
    TheHandovers().nodeResults();
    return;
  }
  if (state.mailNow && settings.autoMail) {
    if (!SendNetmailReport(lastResults)) ReportNetmailFailure(settings.netmailDir.View());
    ExitProgram();
  }
  if (settings.costWatch) TheHandovers().costWatchCheck();
  WriteResultsText(lastResults);
  if (state.endAfterReport) ExitProgram();
}

void RunUnattendedReport() {
  RunReport();
  ExitProgram();  // reached only if a caller cleared endAfterReport; an unattended run ends
}
