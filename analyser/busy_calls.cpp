// The busy-call chart: one pass over the mailer's log, then the hour chart in green.
#include "analyser/busy_calls.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "analyser/chart_frame.h"
#include "core/convert.h"
#include "core/dospath.h"
#include "core/file_errors.h"
#include "core/files.h"
#include "core/line_reader.h"
#include "run/run_state.h"
#include "screen/screen.h"

namespace {

constexpr std::string_view kBusy = "BUSY";
constexpr std::size_t kBusyColumn = 12;  // column 13, from 0
constexpr std::size_t kHourColumn = 2;   // column 3, from 0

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

void ShowBusyCalls() {
  TheRunState().analyserPick = kAnalyserBusy;
  HourCounters counters{};
  std::int64_t busyCount = 0;
  OpenChartWindow(kRed, " B u s y ", kLightRed);

  // An ordinary open, not the shared one of the log scan.
  const std::string name = TheSettings().logFile.Str();
  LineReader log;
  const std::string path = ResolvePath(name);
  if (const int code = log.Open(path); code != 0) {
    UnexpectedFileError(code, path, OpenFailureReason(path, code));
  }
  OpenWaitWindow("Analyzing log file", name);
  // Most lines are no BUSY line: a run's lines are sifted by the four characters at the
  // word's column before a line is looked at whole.
  const auto count = [&](std::string_view line) {
    if (CountBusyLine(line, &counters)) ++busyCount;
  };
  log.ForEachLineRun(
      kBusyLineLength,
      [&](const LineRun& run) {
        for (std::size_t i = 0; i < run.count; ++i) {
          const std::size_t start = run.starts[i];
          if (!run.HoldsAtLeast(start, kBusyColumn + kBusy.size()) ||
              std::memcmp(run.text + start + kBusyColumn, kBusy.data(), kBusy.size()) != 0) {
            continue;
          }
          const std::size_t length = std::min(run.EndOf(start) - start, kBusyLineLength);
          count(std::string_view(run.text + start, length));
        }
      },
      count);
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
