// The COSTWATCH switch: a report run with the CostWatch check on.
#include "report/cost_watch_run.h"

#include "core/dospath.h"
#include "core/process.h"
#include "report/report_engine.h"
#include "run/ending.h"
#include "run/halt_reason.h"
#include "run/run_state.h"
#include "screen/screen.h"

// Has to end the program on both paths, being declared [[noreturn]]: EndProcess without a
// configuration, ExitProgram after the report.
void RunCostWatch() {
  // Set ahead of the configuration test, so the switch is on whichever way the run goes.
  TheSettings().costWatch = true;
  if (!FileExists(kConfigFileName)) {
    SayWhyHalted(kConfigFileName);
    SetConsoleColours(kLightGrey, kBlack);
    ClearScreen();
    PutText(1, 1, Blinking(kLightRed), kBlack, "ERROR - DIALFEE.CFG does not exist!");
    PutText(1, 2, kLightGrey, kBlack, "Run DIALFEE without switches - then run CONFIGURATION");
    MoveCursor(1, 3);
    CursorOn();
    // Status 0 even though the screen shows an error.
    EndProcess(0);
  }
  RunReport();
  ExitProgram();
}
