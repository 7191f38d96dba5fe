// The busy-call chart: one pass over the mailer's log, then the hour chart in green.
#include "analyser/busy_calls.h"

#include <fcntl.h>
#include <pthread.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>

#include "analyser/chart_frame.h"
#include "core/convert.h"
#include "core/dospath.h"
#include "core/file_errors.h"
#include "core/files.h"
#include "core/line_parts.h"
#include "core/line_reader.h"
#include "core/processors.h"
#include "run/run_state.h"
#include "screen/screen.h"

namespace {

constexpr std::string_view kBusy = "BUSY";
constexpr std::size_t kBusyColumn = 12;  // column 13, from 0
constexpr std::size_t kHourColumn = 2;   // column 3, from 0

// The busy lines of one part of the log.
struct BusyPart {
  HourCounters counters{};
  std::int64_t busy = 0;
  LineReader* log = nullptr;
  pthread_t thread{};
  bool threaded = false;
};

void CountBusyPart(BusyPart* part);

void* CountBusyThread(void* part) {
  CountBusyPart(static_cast<BusyPart*>(part));
  return nullptr;
}

}  // namespace

bool CountBusyLine(std::string_view line, HourCounters* counters) {
  if (line.size() < kBusyColumn + kBusy.size() ||
      line.compare(kBusyColumn, kBusy.size(), kBusy) != 0) {
    return false;
  }
  const int index = HourCounterIndex(TextInt(line.substr(kHourColumn, 2)));
  if (index < 0) return false;
  ++(*counters)[static_cast<std::size_t>(index)];
  return true;
}

namespace {

// Most lines are no BUSY line: the reader marks those whose letter at the word's column is
// its first as it marks the line ends, and only those are looked at whole.
constexpr LineSift kBusySift{kBusyColumn, "B"};

void CountBusyPart(BusyPart* part) {
  const auto count = [part](std::string_view line) {
    if (CountBusyLine(line, &part->counters)) ++part->busy;
  };
  part->log->SiftLines(kBusySift);
  part->log->ForEachLineRunOfBits(
      kBusyLineLength,
      [&](const LineRun& run) {
        for (std::size_t word = run.first / 64; word < run.endWord; ++word) {
          for (std::uint64_t bits = run.SiftedOfWord(word); bits != 0; bits &= bits - 1) {
            const std::size_t start = word * 64 + static_cast<std::size_t>(std::countr_zero(bits));
            if (!run.HoldsAtLeast(start, kBusyColumn + kBusy.size()) ||
                std::memcmp(run.text + start + kBusyColumn, kBusy.data(), kBusy.size()) != 0) {
              continue;
            }
            const std::size_t length = std::min(run.EndOf(start) - start, kBusyLineLength);
            count(std::string_view(run.text + start, length));
          }
        }
      },
      count);
}

}  // namespace

void ShowBusyCalls() {
  TheRunState().analyserPick = kAnalyserBusy;
  OpenChartWindow(kRed, " B u s y ", kLightRed);

  // An ordinary open, not the shared one of the log scan.
  const std::string name = TheSettings().logFile.Str();
  LineReader log;
  const std::string path = ResolvePath(name);
  int fd = -1;
  if (const int code = OpenRegularFile(path, O_RDONLY, &fd); code != 0) {
    UnexpectedFileError(code, path, OpenFailureReason(path, code));
  }
  log.Adopt(fd, path);
  OpenWaitWindow("Analyzing log file", name);
  // A large log is cut into parts counted side by side: the counters are whole numbers, so
  // their sums do not depend on the order. The first part is counted here.
  LineParts parts;
  BusyPart counts[LineParts::kMaxParts];
  if (parts.Cut(&log, path, LinePartsFor(UsableProcessors(), Caller::kWaits),
                LineParts::kMinimumPartBytes) == 1) {
    log.ReadAhead();  // one part: read ahead where that pays
  }
  for (int i = 1; i < parts.count(); ++i) {
    counts[i].log = &parts.Part(i);
    counts[i].log->KeepReadErrors();
    counts[i].threaded =
        pthread_create(&counts[i].thread, nullptr, &CountBusyThread, &counts[i]) == 0;
  }
  counts[0].log = &log;
  CountBusyPart(&counts[0]);
  HourCounters counters{};
  std::int64_t busyCount = 0;
  for (int i = 0; i < parts.count(); ++i) {
    if (counts[i].threaded) pthread_join(counts[i].thread, nullptr);
    if (!counts[i].threaded && i > 0) CountBusyPart(&counts[i]);
  }
  for (int i = 0; i < parts.count(); ++i) {
    if (parts.Part(i).readError() != 0) parts.Part(i).EndWithReadError();
    for (std::size_t h = 0; h < counters.size(); ++h) counters[h] += counts[i].counters[h];
    busyCount += counts[i].busy;
    if (!parts.ReadToItsEnd(i)) break;  // a Ctrl-Z: the lines end here
  }
  for (int i = 1; i < parts.count(); ++i) parts.Part(i).Close();
  const double peak = PeakOf(counters.data(), static_cast<int>(counters.size()));
  CloseWindow();

  if (busyCount < kMinimumRecords) {
    log.Close();
    ShowTooFew("Log file too little", "You must have minimum 10 busy calls",
               "recorded in the log file to run this feature",
               "Present file contains " + RealText(static_cast<double>(busyCount), 0) + " records");
  } else {
    const double count = static_cast<double>(busyCount);
    DrawHourChart(counters, count, count, peak, kGreen, " Percentage of busy calls ", kLightRed,
                  " busy calls");
  }
  FlushKeys();
  WaitForKey();
  CloseWindow();
}
