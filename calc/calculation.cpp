// The calculation run: checks, log scan, one pass over OUTBOUND.HIS, then the result pages.
#include "calc/calculation.h"

#include "calc/pricing.h"
#include "calc/result_pages.h"
#include "core/dospath.h"
#include "core/process.h"
#include "costtable/cost_table.h"
#include "mailer/history.h"
#include "mailer/log_scan.h"
#include "run/halt_reason.h"
#include "run/handovers.h"
#include "run/run_state.h"
#include "screen/screen.h"
#include "screen/title_frame.h"

namespace {

constexpr int kBlinkRed = 128 + 4;

/// CALC from a batch file without a configuration: a plain two-line message and status 0,
/// not the closing screen of ExitProgram.
[[noreturn]] void EndWithoutConfiguration() {
  SayWhyHalted(kConfigFileName);
  SetConsoleColours(7, 0);
  ClearScreen();
  PutText(1, 1, 12, 0, "ERROR - DIALFEE.CFG does not exist!");
  PutText(1, 2, 7, 0, "Run DIALFEE without switches - then run CONFIGURATION");
  MoveCursor(1, 3);
  CursorOn();
  EndProcess(0);
}

void CheckConfiguration() {
  const bool calcSwitch = TheRunState().switchWord == "CALC";
  if (calcSwitch && !FileExists(kConfigFileName)) EndWithoutConfiguration();
  if (!FileExists(kConfigFileName)) {
    NoticeBox(20, 13, 14, 4, 0, " Running configuration before calculate");
    TheHandovers().configurationDialog();
  }
  if (!TheRunState().configured) {
    NoticeBox(20, 13, 14, 4, 0, "You must complete configuration to succeed calculation");
    TheHandovers().configurationDialog();
  }
}

void OpenPassWindows() {
  OpenWindow(25, 10, 55, 15, 0, 7, 1);
  PutCentred(10, kBlinkRed, 7, " Wait ");
  PutCentred(12, 4, 7, "Analyzing history file");
  PutCentred(13, 4, 7, HistoryFileName());
  OpenWindow(18, 19, 61, 21, 7, 0, 1);
  RefreshSoon();
}

/// Prices every record of the open history into totals. The loop adds no formatting,
/// allocation or system call of its own per record: the reader works in large blocks, the
/// bar draws only when its block count changes and the terminal catches up at most every
/// few tens of milliseconds.
void PricePass(HistoryReader* reader, CalcTotals* totals) {
  const Settings& settings = TheSettings();
  const NightWindow night = NightWindowOf(settings);
  const int negotiation = settings.negotiationSeconds;
  HistoryBar bar(20, 20, 1, 1);
  HistoryRecord record;
  while (reader->Next(&record)) {
    const CallFacts call = CallFactsOf(record);
    const bool first = CountRecord(totals, call.date);
    double dayRate = 0;
    double nightRate = 0;
    LookupOrRegister(record, first, &dayRate, &nightRate);
    PriceCall(totals, call, dayRate, nightRate, night, negotiation);
    bar.Update(reader->recordsRead(), reader->recordCount());
  }
}

}  // namespace

void RunCalculation() {
  CheckConfiguration();
  const int windowsAtStart = OpenWindowCount();

  RunState& state = TheRunState();
  CalcTotals totals;
  state.logCounts = LogCounts{};
  state.reducedDayCalls = 0;

  // The size is checked here, before the log scan and any registration prompt: an empty
  // or cut history ends the run before the user is asked anything.
  HistoryReader reader;
  reader.OpenForPass(HistoryFilePath());

  DrawTitleFrame();
  ScanLogScreen();
  OpenPassWindows();
  PricePass(&reader, &totals);
  reader.Close();
  FinishTotals(&totals);
  CloseWindow();
  CloseWindow();
  ShowResults(totals, windowsAtStart);
}
