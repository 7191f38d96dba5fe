// Start-up in the order DIALFEE has always done it: screen, settings, switch, menu loop.
#include "shell/startup.h"

#include <string>

#include "calc/calculation.h"
#include "config/settings_file.h"
#include "netmail/message_writer.h"
#include "report/cost_watch_run.h"
#include "report/friday_run.h"
#include "report/report_engine.h"
#include "run/ending.h"
#include "run/handovers.h"
#include "run/run_state.h"
#include "screen/init_screen.h"
#include "screen/screen.h"
#include "shell/main_menu.h"
#include "shell/switches.h"

// Brings the program up and keeps it in the menu loop. DialfeeMain builds the switch word, opens
// the screen, loads the settings and stores the word in the shared run state, where DispatchSwitch
// reads it. The report engine is installed in the hand-over table before dispatch, so it is in
// place for the runs as well as the menu.
void InstallHandovers() {
  TheHandovers().runReport = [] { return RunReport(); };
}

void DispatchSwitch() {
  RunState& state = TheRunState();
  if (state.switchWord == "COSTWATCH") RunCostWatch();
  if (state.switchWord == "NOSCREEN") RunUnattendedReport();
  if (state.switchWord == "FRIDAY") RunFriday();
  if (state.switchWord == "CALC") {
    RunCalculation();
    ExitProgram();
  }
  if (state.switchWord == "PUTMAIL") {
    // Set before the run starts, and after LoadSettings, so this run has automatic mailing on
    // whatever was loaded.
    state.mailNow = true;
    TheSettings().autoMail = true;
    RunUnattendedReport();
  }
}

namespace {

/// The switches whose runs end by themselves without a key (CALC shows its pages).
bool RunsUnattended(const std::string& switchWord) {
  return switchWord == "NOSCREEN" || switchWord == "PUTMAIL" || switchWord == "COSTWATCH" ||
         switchWord == "FRIDAY";
}

}  // namespace

void DialfeeMain(int argc, char** argv) {
  const std::string switchWord = BuildSwitchWord(argc > 1 ? argv[1] : "");
  // Uses the local word, as the run state receives it only further down.
  InitScreen(RunsUnattended(switchWord) ? ScreenNeed::kOptional : ScreenNeed::kRequired);
  ResetMessageWriter();
  InstallHandovers();
  CursorOff();
  LoadSettings();
  TheRunState().switchWord = switchWord;
  DispatchSwitch();
  if (TheRunState().menuPick == kMainInformation) StartupPrompt();
  for (;;) {
    // Drops a key left waiting by the Information window, which the menu would otherwise take as a
    // pick.
    FlushKeys();
    MainMenu();
    FlushKeys();
  }
}
