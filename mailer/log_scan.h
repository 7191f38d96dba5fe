// The scan of the mailer's log before a calculation: connections, failed dial attempts,
// connect speeds and failed session handshakes.
#pragma once

#include <pthread.h>

#include <cstddef>
#include <string_view>

#include "core/line_reader.h"
#include "run/run_state.h"

/// Longest part of a log line that is read; the rest of a longer line is skipped.
constexpr std::size_t kLogLineLength = 255;

/// Counts one log line into counts by its fixed columns (exact, case included).
void CountLogLine(std::string_view line, LogCounts* counts);

/// The interactive scan: a wait window, then one pass that counts the lines under a
/// progress bar of the bytes read; returns the counts. Both windows stay open. A missing or
/// unopenable log ends the program with status 0.
LogCounts ScanLogScreen();
/// The report engine's scan: one pass, no screen output unless the program ends; returns
/// the counts.
LogCounts ScanLogBatch();

/// ScanLogBatch in two steps, so that the log is counted on a thread of its own while the
/// caller passes over the history (the two read different files and meet only at Finish).
/// Start makes ScanLogBatch's checks, open and first read, ending the program as it does;
/// Finish waits for the count and returns it (all zero when the scan was not started), or
/// ends the program with the unexpected file error if reading the log failed.
class BackgroundLogScan {
 public:
  BackgroundLogScan() = default;
  ~BackgroundLogScan();
  BackgroundLogScan(const BackgroundLogScan&) = delete;
  BackgroundLogScan& operator=(const BackgroundLogScan&) = delete;
  void Start();
  LogCounts Finish();

 private:
  static void* Count(void* self);
  void Wait();

  LineReader log_;
  LogCounts counts_;
  bool started_ = false;
  bool threadRunning_ = false;
  pthread_t thread_{};
};
