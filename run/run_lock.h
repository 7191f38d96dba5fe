// The lock that makes runs started at the same time (the mailer's events of two lines, cron
// and an event in the same minute) report once: an exclusive flock on .dialfee-lock in the
// program's folder. DIALFEE.DTO and DIALFEE.CW are replaced by rename, so a lock on them
// would not hold; the lock file itself is never replaced.
#pragma once

#include <string>
#include <string_view>

#include "core/file_lock.h"

/// The lock file, in the program's folder.
inline constexpr const char* kRunLockFileName = ".dialfee-lock";
/// How long a run waits for a lock that another run holds, and how often it looks.
inline constexpr int kRunLockWaitMs = 5000;
inline constexpr int kRunLockPollMs = 50;

/// kHeld, kHeldElsewhere, or kUnavailable: no lock can be taken here; the run goes on without
/// one.
using RunLockState = FileLockState;

/// A hold on the run lock for the life of the object. The first hold of the process opens
/// the lock file (created if need be, never through a link, only a regular file, never
/// blocking on the open) and waits for the lock, kRunLockWaitMs at most, looking every
/// kRunLockPollMs (through Delay, which tests replace); a hold taken while the process holds
/// the lock already shares it, as a second open of the file would wait for ever on the
/// first. The last hold to end releases the lock. Where no lock can be taken at all (a
/// folder that refuses locks or files, a link or a folder in the lock file's place), one
/// line on standard error says so, once per run.
class RunLockHold {
 public:
  RunLockHold();
  ~RunLockHold();
  RunLockHold(const RunLockHold&) = delete;
  RunLockHold& operator=(const RunLockHold&) = delete;

  RunLockState state() const { return state_; }
  /// False only when another run holds the lock.
  bool mayGoOn() const { return state_ != RunLockState::kHeldElsewhere; }

 private:
  RunLockState state_;
};

/// The lock file's path as the messages show it (absolute).
std::string RunLockPath();
/// The line for standard error when another run held the lock all the time waited:
/// "dialfee: /abs/.dialfee-lock: held by another run for 5 s; " + consequence.
std::string RunLockBusyMessage(std::string_view consequence);
/// Forgets that no lock could be taken (for tests, whose runs go on in one process).
void ForgetRunLockForTest();
