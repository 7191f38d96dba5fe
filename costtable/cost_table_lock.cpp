// The table's lock: one descriptor of .dialfee-table-lock per process, shared by its holds.
#include "costtable/cost_table_lock.h"

#include "core/dospath.h"
#include "core/new_files.h"
#include "core/process.h"
#include "core/program_messages.h"
#include "run/run_state.h"

namespace {

struct LockState {
  SharedFileLock lock;
  bool unavailable = false;  ///< no lock can be taken; said once
};

// Built at the first call, so it does not depend on the order in which other statics are set up.
LockState& State() {
  static LockState state;
  return state;
}

CostTableLockState TakeLock(int waitMs) {
  LockState& s = State();
  // After one failure the lock file is not tried again, which also keeps the message to a single
  // line.
  if (s.unavailable) return CostTableLockState::kUnavailable;
  const std::string path = CostTableLockPath();
  std::string why;
  const CostTableLockState state = s.lock.Hold(path, waitMs, kCostTableLockPollMs, &why);
  // Only this result is remembered. A table merely in use can be asked for again, as the editor
  // does.
  if (state == CostTableLockState::kUnavailable) {
    // One line on standard error for the run.
    AddClosingMessage(
        ProgramMessage(AbsolutePath(path) + ": " + why +
                       "; changes of DIALFEE.SET at the same time are not kept apart"));
    s.unavailable = true;
  }
  return state;
}

}  // namespace

CostTableLock::CostTableLock(int waitMs) : state_(TakeLock(waitMs)) {}

CostTableLock::~CostTableLock() {
  // Gives back only a hold this object took; a wait that ended without the lock has none to
  // release.
  if (state_ == CostTableLockState::kHeld) State().lock.Release();
}

std::string CostTableTarget() { return WrittenPath(ResolvePath(kCostTableFileName)); }

std::string CostTableLockPath() { return BesideFile(CostTableTarget(), kCostTableLockFileName); }

std::string CostTableBusyMessage(int waitedMs, std::string_view consequence) {
  // Whole seconds, rounded down: 30000 ms reads 30 s.
  return ProgramMessage(AbsolutePath(CostTableLockPath()) + ": " + kCostTableFileName +
                        " in use by another run for " + std::to_string(waitedMs / 1000) + " s; " +
                        std::string(consequence));
}

// Clears the flag only; holds stay as they are.
void ForgetCostTableLockForTest() { State().unavailable = false; }
