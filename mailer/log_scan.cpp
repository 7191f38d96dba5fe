// Counting the mailer's log, with and without a progress display.
#include "mailer/log_scan.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "core/clock.h"
#include "core/convert.h"
#include "core/dospath.h"
#include "core/files.h"
#include "core/open_shared.h"
#include "core/process.h"
#include "screen/progress_bar.h"
#include "screen/screen.h"

namespace {

constexpr std::string_view kConnect = "CONNECT";
constexpr std::string_view kBusy = "BUSY";
constexpr std::string_view kNoAnswer = "NO ANSWER";
constexpr std::string_view kVoice = "VOICE";
constexpr std::string_view kHandshakeFailure = "Session handshake failure";
constexpr std::size_t kWordColumn = 12;   // column 13, from 0
constexpr std::size_t kSpeedColumn = 20;  // column 21, from 0
constexpr std::size_t kSpeedLength = 6;
constexpr int kEmptyLogWaitMs = 1000;

bool WordAt(std::string_view line, std::string_view word) {
  return line.size() >= kWordColumn + word.size() &&
         line.compare(kWordColumn, word.size(), word) == 0;
}

// The words begin with different letters, so a line holds at most one of them: the letter
// at column 13 picks the one word to compare.
inline void CountLine(std::string_view line, LogCounts* counts) {
  if (line.size() < kWordColumn + kBusy.size()) return;
  switch (line[kWordColumn]) {
    case 'C':
      if (WordAt(line, kConnect)) {
        counts->connectedCalls += 1;
        const std::size_t slash = line.find('/');
        if (slash != std::string_view::npos && slash > kSpeedColumn) {
          std::string_view speed = line.substr(kSpeedColumn, slash - kSpeedColumn);
          if (speed.size() > kSpeedLength) speed = speed.substr(0, kSpeedLength);
          counts->speedSum += TextReal(speed);
        }
      }
      break;
    case 'B':
      if (WordAt(line, kBusy)) counts->failedCalls += 1;
      break;
    case 'N':
      if (WordAt(line, kNoAnswer)) counts->failedCalls += 1;
      break;
    case 'V':
      if (WordAt(line, kVoice)) counts->failedCalls += 1;
      break;
    case 'S':
      if (WordAt(line, kHandshakeFailure)) counts->handshakeFailures += 1;
      break;
    default:
      break;
  }
}

[[noreturn]] void EndWithLine(std::string_view text) {
  ClearScreen();
  ConsoleWriteLine(text);
  EndProcess(0);
}

std::string LogFileName() { return TheSettings().logFile.Str(); }

void EndIfMissing(const std::string& name) {
  if (!FileExists(name)) EndWithLine(name + " does not exist");
}

void OpenOrHalt(LineReader* log, const std::string& name, std::string_view haltText) {
  if (OpenShared(log, name, kReadDenyNone) != 0) EndWithLine(haltText);
}

}  // namespace

void CountLogLine(std::string_view line, LogCounts* counts) { CountLine(line, counts); }

void ScanLogScreen() {
  LogCounts& counts = TheRunState().logCounts;
  counts.connectedCalls = 0;
  counts.failedCalls = 0;
  const std::string name = LogFileName();
  EndIfMissing(name);

  OpenWindow(25, 10, 55, 15, 0, 7, 1);
  PutCentred(10, 128 + 4, 7, " Wait ");
  PutCentred(12, 4, 7, "Analyzing FD log file");
  PutCentred(13, 4, 7, name);
  RefreshSoon();

  constexpr std::string_view kHalted = "HALTED - DOS error - No Problem with DIALFEE";
  LineReader log;
  OpenOrHalt(&log, name, kHalted);
  // The first line is read before the first end test: an empty log counts one line.
  const std::int64_t firstPassLines =
      std::max<std::int64_t>(1, log.ForEachLine(kLogLineLength, [](std::string_view) {}));
  log.Close();

  OpenWindow(18, 19, 61, 21, 7, 0, 1);
  OpenOrHalt(&log, name, kHalted);
  ProgressBar bar(20, 20, 1, 1);
  if (log.AtEnd()) {
    Delay(kEmptyLogWaitMs);
  } else {
    LogCounts local = counts;
    std::int64_t lineNumber = 0;
    log.ForEachLine(kLogLineLength, [&](std::string_view line) {
      CountLine(line, &local);
      bar.Update(++lineNumber, firstPassLines);
    });
    counts = local;
  }
  log.Close();
}

BackgroundLogScan::~BackgroundLogScan() { Wait(); }

void BackgroundLogScan::Start() {
  LogCounts& counts = TheRunState().logCounts;
  counts.connectedCalls = 0;
  counts.failedCalls = 0;
  const std::string name = LogFileName();
  EndIfMissing(name);

  OpenOrHalt(&log_, name, "HALTED - Dos error - No problems with DIALFEE");
  counts_ = counts;
  started_ = true;
  if (log_.AtEnd()) {
    Delay(kEmptyLogWaitMs);  // the scan's one wait: at the end before its first line
    return;
  }
  // Past its first read the log is read on a thread of its own; a read error is kept for
  // Finish. Where no thread can be started the lines are counted by Finish.
  log_.KeepReadErrors();
  threadRunning_ = pthread_create(&thread_, nullptr, &BackgroundLogScan::Count, this) == 0;
}

void* BackgroundLogScan::Count(void* self) {
  auto* scan = static_cast<BackgroundLogScan*>(self);
  LogCounts counts = scan->counts_;
  scan->log_.ForEachLine(kLogLineLength,
                         [&counts](std::string_view line) { CountLine(line, &counts); });
  scan->counts_ = counts;
  return nullptr;
}

void BackgroundLogScan::Wait() {
  if (threadRunning_) pthread_join(thread_, nullptr);
  threadRunning_ = false;
}

void BackgroundLogScan::Finish() {
  if (!started_) return;
  Wait();
  Count(this);  // what is left: everything when no thread could start, else nothing
  if (const int code = log_.readError(); code != 0) UnexpectedFileError(code);
  log_.Close();
  TheRunState().logCounts = counts_;
  started_ = false;
}

void ScanLogBatch() {
  BackgroundLogScan scan;
  scan.Start();
  scan.Finish();
}
