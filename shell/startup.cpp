// Start-up in the order DIALFEE has always done it: screen, settings, switch, menu loop.
#include "shell/startup.h"

#include "analyser/analyser_menu.h"
#include "calc/calculation.h"
#include "config/configuration_dialog.h"
#include "config/settings_file.h"
#include "costtable/cost_table_editor.h"
#include "netmail/message_writer.h"
#include "report/report_engine.h"
#include "run/ending.h"
#include "run/handovers.h"
#include "run/run_state.h"
#include "screen/backend.h"
#include "screen/screen.h"
#include "shell/main_menu.h"
#include "shell/switches.h"

void InstallHandovers() {
  Handovers& table = TheHandovers();
  table.calculate = RunCalculation;
  table.configurationDialog = ConfigurationDialog;
  table.analyserMenu = RunAnalyserMenu;
  table.runReport = RunReport;
  table.unattendedReport = RunUnattendedReport;
  table.costTableEditor = CostTableViewer;
}

void DispatchSwitch() {
  RunState& state = TheRunState();
  Handovers& table = TheHandovers();
  if (state.switchWord == "COSTWATCH") table.costWatchRun();
  if (state.switchWord == "NOSCREEN") table.unattendedReport();
  if (state.switchWord == "FRIDAY") table.fridayRun();
  if (state.switchWord == "CALC") {
    table.calculate();
    ExitProgram();
  }
  if (state.switchWord == "PUTMAIL") {
    state.mailNow = true;
    TheSettings().autoMail = true;
    table.unattendedReport();
  }
}

int DialfeeMain(int argc, char** argv) {
  InitScreen();
  ResetMessageWriter();
  InstallHandovers();
  CursorOff();
  LoadSettings();
  TheRunState().switchWord = BuildSwitchWord(argc > 1 ? argv[1] : "");
  DispatchSwitch();
  if (TheRunState().menuPick == 1) StartupPrompt();
  for (;;) {
    FlushKeys();
    MainMenu();
    FlushKeys();
  }
}
