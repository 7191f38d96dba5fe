// Counting the mailer's log, with and without a progress display.
#include "mailer/log_scan.h"

#include <cstdint>
#include <string>

#include "core/clock.h"
#include "core/convert.h"
#include "core/dospath.h"
#include "core/files.h"
#include "core/open_shared.h"
#include "core/process.h"
#include "run/halt_reason.h"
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

[[noreturn]] void EndWithLine(std::string_view text) {
  ClearScreen();
  ConsoleWriteLine(text);
  EndProcess(0);
}

std::string LogFileName() { return TheSettings().logFile.Str(); }

void EndIfMissing(const std::string& name) {
  if (FileExists(name)) return;
  SayWhyHalted(name);
  EndWithLine(name + " does not exist");
}

void OpenOrHalt(LineReader* log, const std::string& name, std::string_view haltText) {
  if (OpenShared(log, name, kReadDenyNone) == 0) return;
  SayWhyHalted(name);
  EndWithLine(haltText);
}

}  // namespace

void CountLogLine(std::string_view line, LogCounts* counts) {
  if (WordAt(line, kConnect)) {
    counts->connectedCalls += 1;
    const std::size_t slash = line.find('/');
    if (slash != std::string_view::npos && slash > kSpeedColumn) {
      std::string_view speed = line.substr(kSpeedColumn, slash - kSpeedColumn);
      if (speed.size() > kSpeedLength) speed = speed.substr(0, kSpeedLength);
      counts->speedSum += TextReal(speed);
    }
  }
  if (WordAt(line, kBusy)) counts->failedCalls += 1;
  if (WordAt(line, kNoAnswer)) counts->failedCalls += 1;
  if (WordAt(line, kVoice)) counts->failedCalls += 1;
  if (WordAt(line, kHandshakeFailure)) counts->handshakeFailures += 1;
}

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
  std::int64_t firstPassLines = 0;
  do {
    log.ReadLine(kLogLineLength);
    ++firstPassLines;
  } while (!log.AtEnd());
  log.Close();

  OpenWindow(18, 19, 61, 21, 7, 0, 1);
  OpenOrHalt(&log, name, kHalted);
  ProgressBar bar(20, 20, 1, 1);
  std::int64_t lineNumber = 0;
  do {
    if (log.AtEnd()) {
      RefreshNow();  // the windows stay on screen while the program waits
      Delay(kEmptyLogWaitMs);
    } else {
      ++lineNumber;
      CountLogLine(log.ReadLine(kLogLineLength), &counts);
      bar.Update(lineNumber, firstPassLines);
    }
  } while (!log.AtEnd());
  log.Close();
}

void ScanLogBatch() {
  LogCounts& counts = TheRunState().logCounts;
  counts.connectedCalls = 0;
  counts.failedCalls = 0;
  const std::string name = LogFileName();
  EndIfMissing(name);

  LineReader log;
  OpenOrHalt(&log, name, "HALTED - Dos error - No problems with DIALFEE");
  do {
    if (log.AtEnd()) {
      Delay(kEmptyLogWaitMs);
    } else {
      CountLogLine(log.ReadLine(kLogLineLength), &counts);
    }
  } while (!log.AtEnd());
  log.Close();
}
