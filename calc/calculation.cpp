// The calculation run: checks, log scan, one pass over OUTBOUND.HIS, then the result pages.
#include "calc/calculation.h"

#include "calc/billing.h"
#include "config/configuration_dialog.h"
#include "core/dospath.h"
#include "core/process.h"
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

  DrawTitleFrame();
  const LogCounts logCounts = ScanLogScreen();
  OpenPassWindows();
  ProgressBar bar(20, 20, kBlue, kBlue);
  const PassResults results =
      PriceHistory(&reader, RateSource::kRegister, RecordFilter{}, &bar, logCounts);
  reader.Close();
  CloseWindow();
  CloseWindow();
  ShowResults(results, windowsAtStart, calls.resultPages);
}
