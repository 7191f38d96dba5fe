// Hour and weekday charts: one pass over OUTBOUND.HIS into counters, then bars.
#include "analyser/hour_charts.h"

#include <string>

#include "analyser/chart_frame.h"
#include "core/calendar.h"
#include "core/convert.h"
#include "mailer/history.h"
#include "run/run_state.h"
#include "screen/screen.h"

namespace {

// Counts the history records by hour or by weekday in one pass and draws the counters as bars.
// CountHistory opens the chart window, checks the number of records and feeds each one to the
// caller's function. DrawHourChart takes finished counters and its own colours and texts, so other
// counts by hour can use it too. The scale lines go in before the bars, which therefore cover
// them.
void ScaleLines(int x, int length) {
  const std::string line(static_cast<std::size_t>(length), '-');
  for (int y : {6, 11, 16}) PutText(x, y, kLightGrey, kBlack, line);
}

/// The peak's share of base in percent; 0 when base is 0.
double PeakShare(double peak, double base) { return base > 0 ? peak / base * 100 : 0; }

void ShowTooFewRecords(std::int64_t records) {
  ShowTooFew("ERROR - OUTBOUND.HIS too little", "You must have minimum 10 records in the",
             "OUTBOUND.HIS file to run this feature",
             "Present file contains " + RealText(static_cast<double>(records), 0) + " records");
}

/// The chart window with the file opened and counted, or the too-few message: false then.
/// count(record) is called for every record.
template <typename Count>
bool CountHistory(std::string_view title, std::int64_t* records, Count count) {
  OpenChartWindow(kGreen, title, kLightGreen);
  const std::string path = HistoryFilePath();
  HistoryReader reader;
  *records = OpenHistoryForTool(&reader, path);
  if (*records < kMinimumRecords) {
    // The wait window is not open yet on this path, so the caller has just the chart window to
    // close.
    reader.Close();
    ShowTooFewRecords(*records);
    return false;
  }
  OpenWaitWindow("Analyzing history file", HistoryFileName());
  HistoryRecord record;
  while (reader.Next(&record)) count(record);
  // Two windows are open now: the caller must close the wait window before it draws the chart.
  return true;
}

void WaitAndClose() {
  FlushKeys();
  WaitForKey();
  CloseWindow();
}

}  // namespace

int HourCounterIndex(int hour) {
  // Hours 0 and 24 share the last counter: 0 and 24 give 23, 1 gives 0, and 25 gives -1, which
  // callers must test before they index.
  if (hour == 0) return 23;
  if (hour < 0 || hour > 24) return -1;
  return hour - 1;
}

void DrawHourChart(const HourCounters& counters, double total, double base, double peak,
                   int barColour, std::string_view bottomTitle, int titleColour,
                   std::string_view countText) {
  ScaleLines(4, 74);
  for (int h = 1; h <= 24; ++h) {
    // Three columns for each hour: 1 stands at column 6 above "Midnight", 12 at 39 above "Noon"
    // and 24 at 75.
    const int x = 3 * h + 3;
    PutText(x, 20, kLightGrey, kBlack, IntText(h));
    DrawBar(x, counters[static_cast<std::size_t>(h - 1)], peak, barColour);
  }
  PutText(6, 21, kLightCyan, kBlack, "Midnight");
  PutText(39, 21, kLightCyan, kBlack, "Noon");
  PutCentred(24, titleColour, kBlack, bottomTitle);
  // With a peak of 40 and a base of 100 the top label reads 40.0% and the middle one 20%.
  const double share = PeakShare(peak, base);
  PutText(2, 2, kLightCyan, kBlack, RealText(share, 1) + "%");
  PutText(2, 11, kLightCyan, kBlack, RealText(share / 2, 0) + "%");
  std::string based = "Based on " + RealText(total, 0);
  based += countText;
  std::string peakLine = "Peak is " + RealText(peak, 0);
  peakLine += countText;
  PutText(50, 21, kBrown, kBlack, based);
  PutText(50, 22, kBrown, kBlack, peakLine);
}

void ShowHourlyUse() {
  // Stored before the count, so this pick is kept even when there are too few records.
  TheRunState().analyserPick = kAnalyserHourly;
  HourCounters counters{};
  std::int64_t records = 0;
  const bool counted = CountHistory(" A n a l y s e r ", &records, [&](const HistoryRecord& r) {
    const int index = HourCounterIndex(r.hour);
    if (index >= 0) ++counters[static_cast<std::size_t>(index)];
  });
  if (counted) {
    const double peak = PeakOf(counters.data(), static_cast<int>(counters.size()));
    CloseWindow();
    const double count = static_cast<double>(records);
    DrawHourChart(counters, count - 1, count, peak, kRed, " Percentage of the hourly use ",
                  kLightGreen, " calls");
  }
  WaitAndClose();
}

void ShowWeekdayUse() {
  std::array<std::int32_t, 7> counters{};
  std::int64_t records = 0;
  // Records come in date order, so the weekday is worked out once per date.
  Date last{0xFFFF, 0, 0};
  int weekday = 0;
  const bool counted =
      CountHistory(" W e e k l y   A n a l y s e r ", &records, [&](const HistoryRecord& r) {
        // No calendar date has the starting day 0xFFFF, so the first record sets weekday before it
        // is used. Records out of date order would still count correctly, only with more calls of
        // Weekday.
        if (r.day != last.day || r.month != last.month || r.year != last.year) {
          last = Date{r.day, r.month, r.year};
          weekday = Weekday(r.day, r.month, r.year);
        }
        ++counters[static_cast<std::size_t>(weekday)];
      });
  if (!counted) {
    // Leaves before analyserPick is stored, so the menu reopens on the earlier pick after the
    // too-few message.
    WaitAndClose();
    return;
  }
  const double peak = PeakOf(counters.data(), static_cast<int>(counters.size()));
  CloseWindow();
  PutText(15, 21, kLightGrey, kBlack, "Mon     Tue     Wed     Thu     Fri     Sat     Sun");
  ScaleLines(13, 54);
  PutText(4, 20, kLightGrey, kBlack, CharRun(74, cp437::kHorizontalSingle));
  // Each bar stands under the same eight-column step as the labels: index 0 at column 15 over
  // "Mon", index 6 at 63 over "Sun".
  for (int d = 0; d < 7; ++d)
    DrawBar(8 * d + 15, counters[static_cast<std::size_t>(d)], peak, kRed);
  PutCentred(24, kLightGreen, kBlack, " Percentage of the daily use ");
  const double share = PeakShare(peak, static_cast<double>(records));
  for (int x : {3, 73}) {
    PutText(x, 2, kLightCyan, kBlack, RealText(share, 1) + "%");
    PutText(x, 11, kLightCyan, kBlack, RealText(share / 2, 1) + "%");
  }
  TheRunState().analyserPick = kAnalyserDaily;
  WaitAndClose();
}
