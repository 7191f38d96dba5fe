// The hand-over table with its start values: the unattended runs end the program, the
// interactive ones return at once.
#include "run/handovers.h"

#include "run/ending.h"

namespace {
void NothingYet() {}
bool NothingRefused() { return true; }
void NoResultsYet(const PassResults&) {}
void EndRun() { ExitProgram(); }

Handovers StartValues() {
  Handovers table;
  table.costWatchRun = EndRun;
  table.fridayRun = EndRun;
  table.configurationDialog = NothingYet;
  table.costTableEditor = NothingYet;
  table.analyserMenu = NothingYet;
  table.runReport = NothingRefused;
  table.costWatchCheck = NoResultsYet;
  table.nodeResults = NoResultsYet;
  return table;
}
}  // namespace

Handovers& TheHandovers() {
  static Handovers table = StartValues();
  return table;
}

void ResetHandovers() { TheHandovers() = StartValues(); }
