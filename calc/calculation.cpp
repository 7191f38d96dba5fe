// The calculation run: checks, log scan, one pass over OUTBOUND.HIS, then the result pages.
#include "calc/calculation.h"

#include "calc/billing.h"
#include "calc/part_pass.h"
#include "config/configuration_dialog.h"
#include "core/dospath.h"
#include "core/process.h"
#include "core/processors.h"
#include "mailer/history.h"
#include "mailer/log_scan.h"
#include "run/halt_reason.h"
#include "run/run_state.h"
#include "screen/screen.h"
#include "screen/title_frame.h"

namespace {

/// CALC from a batch file without a configuration: a plain two-line message and status 0,
/// not the closing screen of ExitProgram.
[[noreturn]] void EndWithoutConfiguration() {
  SayWhyHalted(kConfigFileName);
  SetConsoleColours(kLightGrey, kBlack);
  ClearScreen();
  PutText(1, 1, kLightRed, kBlack, "ERROR - DIALFEE.CFG does not exist!");
  PutText(1, 2, kLightGrey, kBlack, "Run DIALFEE without switches - then run CONFIGURATION");
  MoveCursor(1, 3);
  CursorOn();
  EndProcess(0);
}

void CheckConfiguration(const CalculationCalls& calls) {
  const bool calcSwitch = TheRunState().switchWord == "CALC";
  if (calcSwitch && !FileExists(kConfigFileName)) EndWithoutConfiguration();
  if (!FileExists(kConfigFileName)) {
    NoticeBox(20, 13, kYellow, kRed, kNoFrame, " Running configuration before calculate");
    calls.configurationDialog();
  }
  if (!TheRunState().configured) {
    NoticeBox(20, 13, kYellow, kRed, kNoFrame,
              "You must complete configuration to succeed calculation");
    calls.configurationDialog();
  }
}

void OpenPassWindows() {
  OpenWindow(25, 10, 55, 15, kBlack, kLightGrey, kSingleFrame);
  PutCentred(10, Blinking(kRed), kLightGrey, " Wait ");
  PutCentred(12, kRed, kLightGrey, "Analyzing history file");
  PutCentred(13, kRed, kLightGrey, HistoryFileName());
  OpenWindow(18, 19, 61, 21, kLightGrey, kBlack, kSingleFrame);
  RefreshSoon();
}

/// Processors the run must be able to use, and records the history must hold, for the history
/// pass in parts: each worker reads its parts itself, while the pass on one thread has its
/// reading done ahead on a thread of its own (during the log scan too), so a few workers, or
/// a history too short to make up for starting them, do not pay.
constexpr int kLeastProcessorsInParts = 5;
constexpr std::int64_t kLeastRecordsInParts = 400000;
constexpr std::int64_t kPartRecordsInParts = 1024;

/// How Calculate's history pass is shared out: in parts on worker threads where it pays,
/// otherwise (no workers) on this thread.
PartPass PassFor(const HistoryReader& reader) {
  const int processors = UsableProcessors();
  PartPass pass;
  if (processors >= kLeastProcessorsInParts && reader.recordCount() >= kLeastRecordsInParts) {
    pass = PartPassFor(reader.recordCount(), processors);
    pass.partRecords = kPartRecordsInParts;
  }
  pass.source = RateSource::kRegister;
  return pass;
}

PassResults PriceTheHistory(HistoryReader* reader, const PartPass& pass, ProgressBar* bar,
                            const LogCounts& log) {
  PricedCalls priced;
  if (!PriceCallsInParts(reader, RecordFilter{}, bar, pass, nullptr, &priced)) {
    priced = PriceCalls(reader, RateSource::kRegister, RecordFilter{}, bar);
  }
  return FinishPass(priced, log, TheSettings().startUnitCost);
}

}  // namespace

CalculationCalls DefaultCalculationCalls() {
  CalculationCalls calls;
  calls.configurationDialog = ConfigurationDialog;
  calls.resultPages = DefaultResultPageCalls();
  return calls;
}

void RunCalculation(const CalculationCalls& calls) {
  CheckConfiguration(calls);
  const int windowsAtStart = OpenWindowCount();

  // The size is checked here, before the log scan and any registration prompt: an empty
  // or cut history ends the run before the user is asked anything.
  HistoryReader reader;
  reader.OpenForPass(HistoryFilePath());
  // A pass in parts reads the records itself: no reading ahead, which would hold its
  // buffers through the log scan.
  const PartPass pass = PassFor(reader);
  if (pass.workers > 0) reader.ReadInParts();

  DrawTitleFrame();
  const LogCounts logCounts = ScanLogScreen();
  OpenPassWindows();
  ProgressBar bar(20, 20, kBlue, kBlue);
  const PassResults results = PriceTheHistory(&reader, pass, &bar, logCounts);
  reader.Close();
  CloseWindow();
  CloseWindow();
  ShowResults(results, windowsAtStart, calls.resultPages);
}
