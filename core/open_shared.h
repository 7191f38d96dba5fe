// The shared-read open of a text file that another program (the mailer) may hold open.
#pragma once

#include <functional>
#include <string>

#include "core/line_reader.h"

/// The file mode the callers pass: read access, deny none.
constexpr int kReadDenyNone = 64;
constexpr int kOpenSharedAttempts = 11;
constexpr int kOpenSharedRetryMs = 10;

/// What the shared-read open does with a name that opens but is not a regular file (a FIFO,
/// a device, a directory): end the program as an unexpected file error with access denied
/// (DIALFEE's log), or return access denied at once like any other failed open (LINEJOIN's
/// per-line logs, which a run leaves out).
enum class NotAFile { kEndsTheRun, kIsRefused };

/// Opens the DOS-style name (matched without regard to case) for reading into file. POSIX
/// has no share modes, so the open never denies others anything and mode is accepted only.
/// While the open fails as busy or denied (DOS code 5) it is tried again 10 ms later, at most
/// kOpenSharedAttempts times in all. Returns 0, or the DOS code of the last attempt with file
/// left closed. The open never waits; a name that is not a regular file is never read nor
/// tried again, and notAFile says what then happens.
int OpenShared(LineReader* file, const std::string& dosName, int mode,
               NotAFile notAFile = NotAFile::kEndsTheRun);
