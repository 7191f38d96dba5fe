// The scan of the mailer's log before a calculation: connections, failed dial attempts,
// connect speeds and failed session handshakes.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/line_parts.h"
#include "core/line_reader.h"
#include "run/run_state.h"

/// Longest part of a log line that is read; the rest of a longer line is skipped.
constexpr std::size_t kLogLineLength = 255;

/// Counts one log line into counts by its fixed columns (exact, case included).
void CountLogLine(std::string_view line, LogCounts* counts);

/// The count of one part of the log, on a thread of its own or the caller's.
struct LogPartCount {
  LogCounts counts;
  /// A speed of the part was no small whole number: its sum depends on the order of the
  /// additions, so the part is counted again after the parts before it.
  bool unevenSpeeds = false;
  std::atomic<std::uint64_t> done{0};  ///< bytes of the part counted so far
  LineReader* log = nullptr;
  pthread_t thread{};
  bool threaded = false;  ///< counted on a thread of its own, not yet joined
};

/// The interactive scan: a wait window, then one pass that counts the lines under a
/// progress bar of the bytes read; returns the counts. Both windows stay open. A missing or
/// unopenable log ends the program with status 0.
LogCounts ScanLogScreen();
/// The report engine's scan: one pass, no screen output unless the program ends; returns
/// the counts.
LogCounts ScanLogBatch();

/// ScanLogBatch in two steps, so that the log is counted on threads of its own while the
/// caller passes over the history (the two read different files and meet only at Finish).
/// Start makes ScanLogBatch's checks, open and first read, ending the program as it does;
/// Finish waits for the count and returns it (all zero when the scan was not started), or
/// ends the program with the unexpected file error if reading the log failed. A large log
/// on a machine with processors to spare is cut into parts counted side by side, with the
/// counts of a single pass.
class BackgroundLogScan {
 public:
  BackgroundLogScan() = default;
  ~BackgroundLogScan();
  BackgroundLogScan(const BackgroundLogScan&) = delete;
  BackgroundLogScan& operator=(const BackgroundLogScan&) = delete;
  void Start();
  LogCounts Finish();

 private:
  void Wait();

  LineReader log_;
  LineParts parts_;
  LogPartCount counts_[LineParts::kMaxParts];
  bool started_ = false;
};
