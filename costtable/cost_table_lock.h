// The lock of DIALFEE.SET itself: an exclusive flock on .dialfee-table-lock beside the table
// (beside its final target when DIALFEE.SET is a link, so folders that share a table share
// its lock), held by every change of the table: a rewrite from reading the table to the
// rename, a registration for its append, the creation of a new table. It is not the run
// lock, so an import or an editor's save never costs a Friday report.
#pragma once

#include <string>
#include <string_view>

#include "core/file_lock.h"

/// The lock file, beside the table's final target.
inline constexpr const char* kCostTableLockFileName = ".dialfee-table-lock";
/// How long a change waits for a lock that another run holds: an unattended change (an
/// import, a registration) and the editor's save.
inline constexpr int kCostTableLockWaitMs = 5000;
inline constexpr int kCostTableSaveWaitMs = 30000;
inline constexpr int kCostTableLockPollMs = 50;

/// kHeld, kHeldElsewhere, or kUnavailable: no lock can be taken; the change goes on without
/// one.
using CostTableLockState = FileLockState;

/// A hold on the table's lock for the life of the object. The first hold of the process
/// opens the lock file (created if need be, never through a link, only a regular file,
/// never blocking on the open) and waits for the lock waitMs at most, looking every
/// kCostTableLockPollMs (through Delay); a hold taken while the process holds the lock
/// shares it. Where no lock can be taken (a folder that refuses it, a link or a folder in
/// the lock file's place, a read-only folder without the file), one closing line says so,
/// once per run.
class CostTableLock {
 public:
  explicit CostTableLock(int waitMs = kCostTableLockWaitMs);
  ~CostTableLock();
  CostTableLock(const CostTableLock&) = delete;
  CostTableLock& operator=(const CostTableLock&) = delete;

  CostTableLockState state() const { return state_; }
  /// False only when another run holds the lock: the table must not be changed.
  bool mayChange() const { return state_ != CostTableLockState::kHeldElsewhere; }

 private:
  CostTableLockState state_;
};

/// The path of the table's final target (DIALFEE.SET itself when it is no link).
std::string CostTableTarget();
/// The lock file's path beside it.
std::string CostTableLockPath();
/// The line for standard error when another run held the lock all the time waited:
/// "dialfee: /abs/.dialfee-table-lock: DIALFEE.SET in use by another run for 5 s; " +
/// consequence.
std::string CostTableBusyMessage(int waitedMs, std::string_view consequence);
/// Forgets that no lock could be taken (for tests, whose runs go on in one process).
void ForgetCostTableLockForTest();
