// The hand-over table with its start values: the unattended runs end the program, the
// interactive ones return at once.
#include "run/handovers.h"

#include "run/ending.h"

namespace {
void NothingYet() {}
void EndRun() { ExitProgram(); }

Handovers StartValues() {
  Handovers table;
  table.costWatchRun = EndRun;
  table.unattendedReport = EndRun;
  table.fridayRun = EndRun;
  table.calculate = NothingYet;
  table.configurationDialog = NothingYet;
  table.costTableEditor = NothingYet;
  table.analyserMenu = NothingYet;
  table.runReport = NothingYet;
  table.costWatchCheck = NothingYet;
  table.nodeResults = NothingYet;
  table.askNode = NothingYet;
  return table;
}
}  // namespace

Handovers& TheHandovers() {
  static Handovers table = StartValues();
  return table;
}
