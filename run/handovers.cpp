// The hand-over table with its start values, which stand in until the shell fills it: the
// report engine's start value produces nothing and reports no refusal.
#include "run/handovers.h"

namespace {

bool NothingRefused() { return true; }

Handovers StartValues() {
  Handovers table;
  table.runReport = NothingRefused;
  return table;
}

}  // namespace

Handovers& TheHandovers() {
  static Handovers table = StartValues();
  return table;
}

void ResetHandovers() { TheHandovers() = StartValues(); }
