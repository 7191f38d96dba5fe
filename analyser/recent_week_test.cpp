// The recent-week table.
#include "analyser/recent_week.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analyser/analyser_test.h"

namespace {

/// A call on day.month.1998 with the given seconds, bytes sent and received.
HistoryRecord On(int day, int month, std::uint16_t seconds = 60, std::int32_t sent = 1000,
                 std::int32_t received = 2000) {
  // Time and address are the same for each call, since the counter reads only the date, the
  // seconds and the bytes.
  return fixtures::Call(day, month, 1998, 10, 0, 2, 236, 100, seconds, sent, received);
}

/// n calls on each of the days, in that order.
std::vector<HistoryRecord> Days(const std::vector<int>& days, int n) {
  std::vector<HistoryRecord> records;
  for (int day : days) {
    for (int i = 0; i < n; ++i) records.push_back(On(day, 3));
  }
  return records;
}

// Feeds the records in the given order, which matters: the counter never sorts, it only compares
// each day with the one before.
RecentWeekCounter Counted(const std::vector<HistoryRecord>& records) {
  RecentWeekCounter week;
  for (const HistoryRecord& r : records) week.Add(r);
  return week;
}

class RecentWeekTest : public AnalyserTest {
 protected:
  // Repeats the column list of the table's own code, which is local to that file; a moved column
  // has to be changed here too.
  static constexpr int kColumns[4] = {27, 39, 51, 63};
  /// The date, calls, bytes sent and received, and online minutes shown for slot i, each
  /// cut at its next blank.
  std::vector<std::string> SlotTexts(int i) const {
    const int x = kColumns[i % 4];
    const int top = i < 4 ? 6 : 13;
    std::vector<std::string> texts;
    // The row top - 1 is left out because it holds the rule between the date and the values.
    for (int y : {top - 2, top, top + 1, top + 2, top + 3}) {
      // Eleven characters end just before the next slot, 12 columns on. A cell without a blank is
      // kept whole, as substr then takes everything.
      const std::string cell = Text(x, y, 11);
      texts.push_back(cell.substr(0, cell.find(' ')));
    }
    return texts;
  }
  // Reads an average at column 33 or a total at column 65. Twelve columns from 33 reach into the
  // label at 42, so the cut at the first blank is needed.
  std::string Value(int x, int y) const {
    const std::string cell = Text(x, y, 12);
    return cell.substr(0, cell.find(' '));
  }
  using Texts = std::vector<std::string>;
};

// The first call's 600 seconds are left out: 90 + 30 = 120 seconds and two calls remain.
TEST(RecentWeekCounterTest, TheFirstRecordOnlySetsTheDay) {
  const RecentWeekCounter week = Counted({On(4, 3, 600), On(4, 3, 90), On(4, 3, 30)});
  const DaySlot& slot = week.slots()[7];
  EXPECT_TRUE(slot.dated);
  EXPECT_EQ(slot.calls, 2);
  EXPECT_EQ(slot.onlineSeconds, 120);
  EXPECT_EQ(slot.sentBytes, 2000);
  EXPECT_EQ(slot.receivedBytes, 4000);
  EXPECT_EQ(week.DaysShown(), 1);
  for (int i = 0; i < 7; ++i) EXPECT_FALSE(week.slots()[static_cast<std::size_t>(i)].dated) << i;
}

// The first day of each case is one call short, because its first record only sets the day. With
// ten days, days 1 and 2 have been pushed out and that shortfall went with them, so each slot
// shows 2. In the last case 4 March has no other record, so it never gets a slot, and the three
// calls dated the 5th fall together.
TEST(RecentWeekCounterTest, ANewDayOfTheMonthShiftsTheSlots) {
  struct Case {
    const char* name;
    std::vector<HistoryRecord> records;
    int days;
    std::vector<double> calls;  ///< slots 0 to 7
  } cases[] = {
      {"three days", Days({1, 2, 3}, 3), 3, {0, 0, 0, 0, 0, 2, 3, 3}},
      {"ten days, the oldest two dropped",
       Days({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 2),
       8,
       {2, 2, 2, 2, 2, 2, 2, 2}},
      {"a day that comes back is a new day", Days({1, 2, 1}, 2), 3, {0, 0, 0, 0, 0, 1, 2, 2}},
      {"5 March then 5 April is one day",
       {On(4, 3), On(5, 3), On(5, 4), On(5, 4)},
       1,
       {0, 0, 0, 0, 0, 0, 0, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RecentWeekCounter week = Counted(c.records);
    EXPECT_EQ(week.DaysShown(), c.days);
    for (int i = 0; i < 8; ++i) {
      EXPECT_EQ(week.slots()[static_cast<std::size_t>(i)].calls,
                c.calls[static_cast<std::size_t>(i)])
          << i;
    }
  }
  const RecentWeekCounter week = Counted({On(4, 3), On(5, 3), On(5, 4)});
  EXPECT_EQ(week.slots()[7].month, 4);  // the date text follows the last record
}

TEST_F(RecentWeekTest, OneDayFillsSlotSevenAndAveragesEqualTotals) {
  // Nine of the ten records count: 9000 bytes sent, 18000 received and 9 * 90 = 810 seconds, which
  // is 13.5 minutes.
  std::vector<HistoryRecord> records(10, On(5, 3, 90, 1000, 2000));
  records[0].sentBytes = 999999;  // the first record is not counted
  WriteHistory(records);
  TheRunState().analyserPick = 2;
  ASSERT_EQ(UntilKeyWait(ShowRecentWeek), 1);
  EXPECT_EQ(TheRunState().analyserPick, 4);

  // The title frame behind the window, the window and its labels.
  EXPECT_EQ(Code(1, 2), cp437::kLightShade);
  EXPECT_EQ(Centred(25, "Dialfee, version 1.200 ml"), "Dialfee, version 1.200 ml");
  EXPECT_EQ(Code(5, 3), 218);
  EXPECT_EQ(Back(5, 3), 7);
  EXPECT_EQ(Centred(1, " Mail Activities of recent week "), " Mail Activities of recent week ");
  EXPECT_EQ(Fore(40, 1), 9);
  EXPECT_EQ(Back(40, 1), 0);
  EXPECT_EQ(Text(7, 6, 15), "Number of calls");
  EXPECT_EQ(Text(7, 16, 17), "Online time (min)");
  EXPECT_EQ(Fore(7, 16), 1);
  EXPECT_EQ(Text(7, 5, 68), CharRun(68, cp437::kHorizontalSingle));
  EXPECT_EQ(Text(7, 12, 68), CharRun(68, cp437::kHorizontalSingle));
  EXPECT_EQ(Text(6, 10, 70), std::string(70, '-'));
  EXPECT_EQ(Fore(6, 10), 0);

  // Slots without a day show "n/a" and zeros, not blanks.
  for (int i = 0; i < 7; ++i) EXPECT_EQ(SlotTexts(i), (Texts{"n/a", "0", "0", "0", "0.0"})) << i;
  EXPECT_EQ(SlotTexts(7), (Texts{"5/3/1998", "9", "9000", "18000", "13.5"}));
  // Row 11 holds the dates of the lower half, in blue; row 13 is its first value row, in black.
  EXPECT_EQ(Fore(63, 11), 1);
  EXPECT_EQ(Fore(63, 13), 0);

  EXPECT_EQ(Text(6, 17, 70), CharRun(70, cp437::kHorizontalSingle));
  // These two cells are opposite corners of the blue summary area.
  EXPECT_EQ(Back(6, 18), 1);
  EXPECT_EQ(Back(75, 21), 1);
  EXPECT_EQ(Text(7, 18, 24), "Average Calls ..........");
  EXPECT_EQ(Text(42, 21, 22), "Total Online Time ....");
  EXPECT_EQ(Fore(42, 21), 7);
  const char* averages[] = {"9.0", "9000", "18000", "13.5"};
  const char* totals[] = {"9", "9000", "18000", "13.5"};
  // With a single day the averages differ from the totals only in the decimal of the calls.
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(Value(33, 18 + i), averages[i]) << i;
    EXPECT_EQ(Value(65, 18 + i), totals[i]) << i;
    EXPECT_EQ(Fore(33, 18 + i), 15);
  }
}

TEST_F(RecentWeekTest, ThreeDaysAverageOverThree) {
  // Two calls on 1 March (the first not counted), two on 2 March, three on 3 March.
  std::vector<HistoryRecord> records = {On(1, 3),     On(1, 3, 90), On(2, 3, 60), On(2, 3, 60),
                                        On(3, 3, 90), On(3, 3, 90), On(3, 3, 90)};
  // Three more calls bring the file to the ten records it needs. 3 March then has six calls and 3
  // * 90 + 3 * 30 = 360 seconds.
  for (int i = 0; i < 3; ++i) records.push_back(On(3, 3, 30));
  WriteHistory(records);
  ASSERT_EQ(UntilKeyWait(ShowRecentWeek), 1);
  EXPECT_EQ(SlotTexts(4)[0], "n/a");
  EXPECT_EQ(SlotTexts(5), (Texts{"1/3/1998", "1", "1000", "2000", "1.5"}));  // 90 s
  EXPECT_EQ(SlotTexts(6), (Texts{"2/3/1998", "2", "2000", "4000", "2.0"}));
  EXPECT_EQ(SlotTexts(7), (Texts{"3/3/1998", "6", "6000", "12000", "6.0"}));
  EXPECT_EQ(Value(33, 18), "3.0");  // 9 calls over 3 days
  EXPECT_EQ(Value(33, 19), "3000");
  EXPECT_EQ(Value(33, 21), "3.2");  // 570 s / 3 / 60 = 3.17
  EXPECT_EQ(Value(65, 18), "9");
  // 90 + 120 + 360 = 570 seconds over the three days.
  EXPECT_EQ(Value(65, 21), "9.5");
}

TEST_F(RecentWeekTest, OnlyTheLastEightDaysCount) {
  // Eleven days of two calls: 20, 21 and 22 March are pushed out of the eight slots.
  WriteHistory(Days({20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30}, 2));
  ASSERT_EQ(UntilKeyWait(ShowRecentWeek), 1);
  EXPECT_EQ(SlotTexts(0)[0], "23/3/1998");
  EXPECT_EQ(SlotTexts(7)[0], "30/3/1998");
  // Eight days of two calls. The 22 records of the file do not show in the total, as dropped days
  // leave the sums.
  EXPECT_EQ(Value(65, 18), "16");
  EXPECT_EQ(Value(33, 18), "2.0");
}

TEST_F(RecentWeekTest, FewerThanTenRecordsGiveTheMessage) {
  WriteHistory(Days({5}, 9));
  ASSERT_EQ(UntilKeyWait(ShowRecentWeek), 1);
  // The pick is set before the records are counted, so it changes in this case too.
  EXPECT_EQ(TheRunState().analyserPick, 4);
  // The corners of the area that the message clears. Row 6 lies above it, which is why "Number of
  // calls" is still expected below.
  EXPECT_EQ(Back(6, 7), 7);
  EXPECT_EQ(Back(74, 17), 7);
  EXPECT_EQ(Text(6, 13, 15), std::string(15, ' '));  // the labels of rows 7 to 17 are gone
  EXPECT_EQ(Text(7, 6, 15), "Number of calls");
  const std::pair<int, std::string> red[] = {{8, "Not abel to run this feature!"},
                                             {10, "\"OUTBOUND.HIS\""},
                                             {11, "must contain minimum 10 records"},
                                             {12, "to run this feature"}};
  for (const auto& [y, text] : red) {
    EXPECT_EQ(Centred(y, text), text) << y;
    EXPECT_EQ(Fore(40, y), 4) << y;
  }
  EXPECT_EQ(Centred(14, "Your \"OUTBOUND.HIS\" contains"), "Your \"OUTBOUND.HIS\" contains");
  EXPECT_EQ(Centred(15, "only 9 records"), "only 9 records");
  EXPECT_EQ(Fore(40, 15), 0);
  EXPECT_EQ(Text(33, 18, 5), "     ");  // no averages
}

// An empty file is a history with zero records and gets the message, while a missing one ends the
// hourly chart with a file error.
TEST_F(RecentWeekTest, EmptyHistoryHasZeroRecordsAndAKeyCloses) {
  dir->Write("OUTBOUND.HIS", "");
  // The queued key takes the first run past its wait, which shows that the window is closed. The
  // second run has no key and stops at the wait, with the message still on the screen to be read.
  Keys("q");
  EXPECT_EQ(ExitStatusOf(ShowRecentWeek), -1);
  EXPECT_EQ(OpenWindowCount(), 0);
  // Clears what the first run drew, so the message checked below comes from the second one.
  ResetScreenForTest();
  ASSERT_EQ(UntilKeyWait(ShowRecentWeek), 1);
  EXPECT_EQ(Centred(15, "only 0 records"), "only 0 records");
}

}  // namespace
