// The hour and weekday charts of the history file.
#include "analyser/hour_charts.h"

#include <gtest/gtest.h>

#include "analyser/analyser_test.h"
#include "analyser/chart_frame.h"
#include "core/calendar.h"
#include "core/file_errors.h"

namespace {

/// Column of hour bar h (1 to 24) and of weekday bar d (0 Monday to 6 Sunday).
int HourColumn(int h) { return 3 * h + 3; }
// Monday's bar stands at column 15 and Sunday's at 63, eight columns apart, which is also the step
// between the day names in row 21.
int WeekdayColumn(int d) { return 8 * d + 15; }

class HourChartTest : public AnalyserTest {};

// A bar is 18 cells for the peak, so the height is count / peak * 18, with halves rounded away
// from zero: 1 of 36 gives 0.5 and so 1 cell, 1 of 4 gives 4.5 and so 5. Rounding halves to even
// would give 0 and 4. A peak of 0 gives height 0 instead of a division by zero.
TEST(BarHeightTest, RoundsAsRealTextRounds) {
  struct Case {
    double count, peak;
    int height;
  } cases[] = {
      {1, 100, 0},   // 0.18
      {3, 100, 1},   // 0.54
      {1, 36, 1},    // 0.5 exactly, away from zero
      {1, 4, 5},     // 4.5 exactly
      {50, 100, 9},  // half a bar
      {100, 100, 18}, {0, 100, 0}, {0, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BarHeight(c.count, c.peak), c.height) << c.count << " of " << c.peak;
  }
}

// Hours 0 and 24 share index 23. The hours 25, 99 and -1 cover both sides of the range that has no
// counter.
TEST(HourCounterIndexTest, HourZeroIsTheLastCounterAndHoursAbove24HaveNone) {
  struct Case {
    int hour, index;
  } cases[] = {{0, 23}, {1, 0}, {12, 11}, {23, 22}, {24, 23}, {25, -1}, {99, -1}, {-1, -1}};
  for (const Case& c : cases) EXPECT_EQ(HourCounterIndex(c.hour), c.index) << c.hour;
}

// Ten records give "Based on 9 calls": that line shows one less than the record count, while the
// percentage is the peak over the full count, here 10 of 10.
TEST_F(HourChartTest, EveryRecordInHourZeroFillsTheRightmostBar) {
  WriteHistory(AtHours(Times(10, 0)));
  // Preset to another value, so that the 1 expected below can only come from the run itself.
  TheRunState().analyserPick = 4;
  // ASSERT stops the test here, since the checks below read the screen this run drew.
  ASSERT_EQ(UntilKeyWait(ShowHourlyUse), 1);
  EXPECT_EQ(TheRunState().analyserPick, 1);

  // The frame, its title and the version band.
  EXPECT_EQ(Code(1, 1), 218);
  EXPECT_EQ(Fore(1, 1), 2);
  EXPECT_EQ(Code(80, 24), 217);
  EXPECT_EQ(Centred(1, " A n a l y s e r "), " A n a l y s e r ");
  EXPECT_EQ(Fore(40, 1), 10);
  EXPECT_EQ(Centred(25, "Dialfee, version 1.200 ml"), "Dialfee, version 1.200 ml");
  EXPECT_EQ(Fore(40, 25), 0);
  EXPECT_EQ(Back(1, 25), 7);
  EXPECT_EQ(Back(80, 25), 7);
  EXPECT_EQ(OpenWindowCount(), 1);  // the wait window has gone

  // Bar 24 is full: 17 cells from row 19 up to row 3, red on red; no other bar or mark.
  EXPECT_EQ(BarCells(HourColumn(24), 4), 17);
  EXPECT_EQ(Code(HourColumn(24), 2), ' ');  // the 18th cell lands on row 3 again
  // Row 19 is the lowest row of a bar, so a blank there also rules out the half mark of a count
  // too small for a full cell.
  for (int h = 1; h <= 23; ++h) {
    EXPECT_EQ(BarCells(HourColumn(h), 4), 0) << h;
    EXPECT_EQ(Code(HourColumn(h), 19), ' ') << h;
  }
  // Each label starts at the column of its bar: 3 * 24 + 3 = 75 for "24", 6 for "1" and 39 for
  // "Noon" under bar 12.
  EXPECT_EQ(Text(75, 20, 2), "24");
  EXPECT_EQ(Text(6, 20, 1), "1");
  EXPECT_EQ(Fore(75, 20), 7);
  EXPECT_EQ(Text(6, 21, 8), "Midnight");
  EXPECT_EQ(Text(39, 21, 4), "Noon");
  EXPECT_EQ(Fore(39, 21), 11);

  // Scale lines of 74 dashes from column 4 (bar 24 crosses them).
  for (int y : {6, 11, 16}) {
    // Columns 5 to 74 are read in one piece because bar 24 starts at 75. The last dash is at 4 +
    // 74 - 1 = 77, so column 78 must be blank.
    EXPECT_EQ(Text(5, y, 70), std::string(70, '-')) << y;
    EXPECT_EQ(Text(77, y, 1), "-") << y;
    EXPECT_EQ(Text(78, y, 1), " ") << y;
  }
  EXPECT_EQ(Text(3, 6, 2), " -");
  EXPECT_EQ(Text(2, 2, 7), "100.0% ");
  EXPECT_EQ(Text(2, 11, 3), "50%");
  EXPECT_EQ(Fore(2, 2), 11);
  EXPECT_EQ(Text(50, 21, 18), "Based on 9 calls  ");
  EXPECT_EQ(Text(50, 22, 18), "Peak is 10 calls  ");
  EXPECT_EQ(Fore(50, 21), 6);
  EXPECT_EQ(Centred(24, " Percentage of the hourly use "), " Percentage of the hourly use ");
  EXPECT_EQ(Fore(40, 24), 10);
}

TEST_F(HourChartTest, ThousandRecordsWithTwoHundredInTheBusiestHour) {
  // 200 records in hour 12 and 100 in each of hours 1 to 8 make 1000.
  std::vector<int> hours = Times(200, 12);
  for (int h : {1, 2, 3, 4, 5, 6, 7, 8}) hours = Joined(hours, Times(100, h));
  WriteHistory(AtHours(hours));
  ASSERT_EQ(UntilKeyWait(ShowHourlyUse), 1);
  // 200 of 1000 records is 20.0%. The label for half of it has no decimals here, while the weekday
  // chart shows one.
  EXPECT_EQ(Text(2, 2, 6), "20.0% ");
  EXPECT_EQ(Text(2, 11, 3), "10%");
  EXPECT_EQ(Text(50, 21, 20), "Based on 999 calls  ");
  EXPECT_EQ(Text(50, 22, 20), "Peak is 200 calls   ");
  EXPECT_EQ(BarCells(HourColumn(12), 4), 17);
  // 100 against the peak of 200 is half of 18 cells.
  EXPECT_EQ(BarCells(HourColumn(1), 4), 9);
  EXPECT_EQ(BarCells(HourColumn(13), 4), 0);
}

TEST_F(HourChartTest, OneCallAgainstAPeakOfAHundredShowsTheHalfMark) {
  // The history's hour 3 has 100 calls, hour 4 one, hour 30 (never written by a mailer)
  // one that has no counter.
  WriteHistory(AtHours(Joined(Joined(Times(100, 3), {4}), {30})));
  ASSERT_EQ(UntilKeyWait(ShowHourlyUse), 1);
  EXPECT_EQ(BarCells(HourColumn(3), 4), 17);
  // 1 / 100 * 18 is 0.18 and rounds to no cell. The half mark is what tells such an hour from one
  // without calls, as hour 5 shows.
  EXPECT_EQ(BarCells(HourColumn(4), 4), 0);
  EXPECT_TRUE(HalfMark(HourColumn(4), 4));
  EXPECT_EQ(Code(HourColumn(5), 19), ' ');
  // The record of hour 30 must not turn up in another hour's bar.
  for (int h = 5; h <= 24; ++h) EXPECT_EQ(BarCells(HourColumn(h), 4), 0) << h;
  // The base stays the record count: 100 of 102.
  EXPECT_EQ(Text(2, 2, 6), "98.0% ");
  // The 102 records less one: the record without a counter is still part of this number.
  EXPECT_EQ(Text(50, 21, 20), "Based on 101 calls  ");
}

TEST_F(HourChartTest, FewerThanTenRecordsGiveTheMessage) {
  // 9 is the highest count that is refused; 0 checks an empty history.
  for (int records : {9, 0}) {
    SCOPED_TRACE(records);
    // Without the reset the second pass could find texts that the first one left on the screen.
    ResetScreenForTest();
    WriteHistory(AtHours(Times(records, 8)));
    TheRunState().analyserPick = 3;
    ASSERT_EQ(UntilKeyWait(ShowHourlyUse), 1);
    // The pick is set even when no chart is drawn, unlike in the weekday chart.
    EXPECT_EQ(TheRunState().analyserPick, 1);
    EXPECT_EQ(Centred(8, "ERROR - OUTBOUND.HIS too little"), "ERROR - OUTBOUND.HIS too little");
    EXPECT_EQ(Fore(40, 8), 4);
    const std::string last = "Present file contains " + std::to_string(records) + " records";
    EXPECT_EQ(Centred(10, "You must have minimum 10 records in the"),
              "You must have minimum 10 records in the");
    EXPECT_EQ(Centred(11, "OUTBOUND.HIS file to run this feature"),
              "OUTBOUND.HIS file to run this feature");
    EXPECT_EQ(Centred(12, last), last);
    EXPECT_EQ(Fore(40, 12), 7);
    EXPECT_EQ(Text(50, 21, 8), "        ");  // no chart
    EXPECT_EQ(OpenWindowCount(), 1);
  }
}

// Ten is the lowest count that gets a chart. The queued key lets the run pass its key wait, so its
// window is closed when it returns.
TEST_F(HourChartTest, TenRecordsAreEnoughAndAKeyClosesTheChart) {
  WriteHistory(AtHours(Times(10, 8)));
  Keys("x");
  EXPECT_EQ(ExitStatusOf(ShowHourlyUse), -1);
  EXPECT_EQ(OpenWindowCount(), 0);
  EXPECT_EQ(KeysLeft(), 1u);  // the key is left for the menu to drop
}

TEST_F(HourChartTest, MissingOrTornHistoryIsAnUnexpectedFileError) {
  EXPECT_EQ(UntilKeyWait(ShowHourlyUse), kFileNotFound);
  // Twelve whole records and one stray byte: there are enough records for a chart, so only the
  // incomplete end can cause the read error.
  dir->Write("OUTBOUND.HIS", fixtures::HistoryBytes(AtHours(Times(12, 1))) + "x");
  EXPECT_EQ(UntilKeyWait(ShowWeekdayUse), kReadError);
}

TEST_F(HourChartTest, AllSundaysGiveOneFullBarAtColumn63) {
  // The dates below are Sundays only if 1 March 1998 is one, so this is checked first.
  ASSERT_EQ(Weekday(1, 3, 1998), 6);
  std::vector<HistoryRecord> records;
  for (int week = 0; week < 4; ++week) {
    // Three calls on each of 1, 8, 15 and 22 March make 12 records, above the minimum of ten.
    for (int i = 0; i < 3; ++i)
      records.push_back(fixtures::Call(1 + 7 * week, 3, 1998, 9, 0, 2, 236, 1, 30));
  }
  WriteHistory(records);
  TheRunState().analyserPick = 5;
  ASSERT_EQ(UntilKeyWait(ShowWeekdayUse), 1);
  EXPECT_EQ(TheRunState().analyserPick, 2);

  EXPECT_EQ(Centred(1, " W e e k l y   A n a l y s e r "), " W e e k l y   A n a l y s e r ");
  EXPECT_EQ(WeekdayColumn(6), 63);
  EXPECT_EQ(BarCells(63, 4), 17);
  EXPECT_EQ(Code(63, 2), ' ');
  for (int d = 0; d < 6; ++d) {
    EXPECT_EQ(BarCells(WeekdayColumn(d), 4), 0) << d;
    EXPECT_EQ(Code(WeekdayColumn(d), 19), ' ') << d;
  }
  EXPECT_EQ(Text(15, 21, 51), "Mon     Tue     Wed     Thu     Fri     Sat     Sun");
  EXPECT_EQ(Text(63, 21, 3), "Sun");
  EXPECT_EQ(Text(4, 20, 74), CharRun(74, cp437::kHorizontalSingle));
  // The scale dashes run from column 13 to 62, where Sunday's bar begins; columns 12 and 67 lie
  // outside them.
  EXPECT_EQ(Text(13, 16, 50), std::string(50, '-'));
  EXPECT_EQ(Text(12, 16, 1), " ");
  EXPECT_EQ(Text(67, 16, 1), " ");
  EXPECT_EQ(Text(3, 2, 6), "100.0%");
  EXPECT_EQ(Text(73, 2, 6), "100.0%");
  EXPECT_EQ(Text(3, 11, 5), "50.0%");
  EXPECT_EQ(Text(73, 11, 5), "50.0%");
  EXPECT_EQ(Fore(73, 11), 11);
  EXPECT_EQ(Centred(24, " Percentage of the daily use "), " Percentage of the daily use ");
  EXPECT_EQ(Text(50, 22, 8), "        ");  // no "Peak is" line
}

TEST_F(HourChartTest, WeekdayShareOfTheBusiestDay) {
  // Monday 2 to Sunday 8 March: 200 on Thursday, 100 on every other day; then 100 more on
  // Monday 9 and Tuesday 10: 1000 records, the busiest weekdays at 200.
  std::vector<HistoryRecord> records;
  // Nine days, eight of 100 calls and one of 200. Monday, Tuesday and Thursday each reach 200, so
  // the peak is shared and each of them gets a full bar.
  for (int day = 2; day <= 10; ++day) {
    const int n = day == 5 ? 200 : 100;
    for (int i = 0; i < n; ++i) {
      records.push_back(fixtures::Call(day, 3, 1998, 10, 0, 2, 236, 1, 30));
    }
  }
  ASSERT_EQ(records.size(), 1000u);
  WriteHistory(records);
  ASSERT_EQ(UntilKeyWait(ShowWeekdayUse), 1);
  EXPECT_EQ(Text(3, 2, 6), "20.0% ");
  EXPECT_EQ(Text(73, 2, 6), "20.0% ");
  EXPECT_EQ(Text(3, 11, 6), "10.0% ");
  EXPECT_EQ(Text(73, 11, 6), "10.0% ");
  EXPECT_EQ(BarCells(WeekdayColumn(3), 4), 17);
  EXPECT_EQ(BarCells(WeekdayColumn(0), 4), 17);
  // Wednesday has one day of 100 calls, half the peak, hence 9 of 18 cells.
  EXPECT_EQ(BarCells(WeekdayColumn(2), 4), 9);
}

// With too few records this chart keeps the earlier pick, where the hourly chart and the recent
// week set their own.
TEST_F(HourChartTest, WeekdayChartWithTooFewRecordsLeavesThePickAlone) {
  WriteHistory(AtHours(Times(9, 8)));
  TheRunState().analyserPick = 4;
  ASSERT_EQ(UntilKeyWait(ShowWeekdayUse), 1);
  EXPECT_EQ(TheRunState().analyserPick, 4);
  EXPECT_EQ(Centred(12, "Present file contains 9 records"), "Present file contains 9 records");
}

}  // namespace
