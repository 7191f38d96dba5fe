// The hand-over table with its start values. Until a part fills its entry, the entry says
// that the function is not available yet: in one line on screen until a key is pressed, or
// for an unattended run on standard error, ending with status 1 (nothing was produced).
#include "run/handovers.h"

#include <string>
#include <string_view>

#include "core/process.h"
#include "screen/screen.h"

namespace {

void NotAvailableNotice(std::string_view function) {
  const std::string text = " " + std::string(function) + " is not available yet ";
  NoticeBox(40 - static_cast<int>(text.size() + 2) / 2, 13, 14, 4, 0, text);
}

[[noreturn]] void RunNotAvailable(std::string_view switchWord) {
  EndWithMessage(std::string(switchWord) + " is not available yet", 1);
}

void AskNodeNotYet() { NotAvailableNotice("Ask node"); }
void CostWatchRunNotYet() { RunNotAvailable("COSTWATCH"); }
void FridayRunNotYet() { RunNotAvailable("FRIDAY"); }
bool NothingRefused() { return true; }
void NoResultsYet(const PassResults&) {}

Handovers StartValues() {
  Handovers table;
  table.costWatchRun = CostWatchRunNotYet;
  table.fridayRun = FridayRunNotYet;
  table.askNode = AskNodeNotYet;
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
