// The scan of the mailer's log before a calculation: connections, failed dial attempts,
// connect speeds and failed session handshakes.
#pragma once

#include <cstddef>
#include <string_view>

#include "run/run_state.h"

/// Longest part of a log line that is read; the rest of a longer line is skipped.
constexpr std::size_t kLogLineLength = 255;

/// Counts one log line into counts by its fixed columns (exact, case included).
void CountLogLine(std::string_view line, LogCounts* counts);

/// The interactive scan: a wait window, a first pass that counts the lines, a second pass
/// that counts into TheRunState().logCounts under a progress bar. Both windows stay open.
/// A missing or unopenable log ends the program with status 0.
void ScanLogScreen();
/// The report engine's scan: one pass, no screen output unless the program ends.
void ScanLogBatch();
