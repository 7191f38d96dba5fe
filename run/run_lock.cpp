// The run lock: one hold of .dialfee-lock per run, shared by its holds.
#include "run/run_lock.h"

#include "core/process.h"
#include "core/program_messages.h"

namespace {

struct LockState {
  SharedFileLock lock;
  bool unavailable = false;  ///< no lock can be taken here; said once
};

LockState& State() {
  static LockState state;
  return state;
}

RunLockState TakeLock() {
  LockState& s = State();
  if (s.unavailable) return RunLockState::kUnavailable;
  std::string why;
  const RunLockState state = s.lock.Hold(kRunLockFileName, kRunLockWaitMs, kRunLockPollMs, &why);
  if (state == RunLockState::kUnavailable) {
    // One line on standard error for the run.
    AddClosingMessage(
        ProgramMessage(RunLockPath() + ": " + why + "; runs at the same time are not kept apart"));
    s.unavailable = true;
  }
  return state;
}

}  // namespace

RunLockHold::RunLockHold() : state_(TakeLock()) {}

RunLockHold::~RunLockHold() {
  if (state_ == RunLockState::kHeld) State().lock.Release();
}

std::string RunLockPath() { return AbsolutePath(kRunLockFileName); }

std::string RunLockBusyMessage(std::string_view consequence) {
  return ProgramMessage(RunLockPath() + ": held by another run for " +
                        std::to_string(kRunLockWaitMs / 1000) + " s; " + std::string(consequence));
}

void ForgetRunLockForTest() { State().unavailable = false; }
