// The process-wide run state and settings.
#include "run/run_state.h"

namespace {
RunState runState;
Settings settings;
}  // namespace

RunState& TheRunState() { return runState; }
Settings& TheSettings() { return settings; }

void ResetRunState() {
  runState = RunState{};
  settings = Settings{};
}
