// Day and night, mail days, negotiation time, totals and the derived values.
#include "calc/pricing.h"

#include <gtest/gtest.h>

#include "core/convert.h"

namespace {

// Checks the pricing rules on totals held in memory, with no history file or settings file
// involved. The two helpers build a night window and a call on one fixed date, so each case varies
// just the clock time, the length or the window. The tests first feed PriceCall and CountRecord
// and look at the raw totals, then set totals by hand and check what DeriveResults makes of them.
// Each test starts from fresh totals, since the sums carry over from call to call.
NightWindow Window(double start, double end) {
  Settings s;
  s.nightStart = start;
  s.nightEnd = end;
  return NightWindowOf(s);
}

CallFacts Call(int hour, int minute, std::uint16_t seconds) {
  CallFacts call;
  call.date = Date{5, 3, 1998};
  call.clockHundredths = hour * 100 + minute;
  call.secondsOnline = seconds;
  return call;
}

// The 50 seconds online and 10 seconds of negotiation make exactly one minute, so each charge
// equals the rate that was applied. The second call starts at 19:30, the very start of the night,
// and must take the night rate.
TEST(PricingTest, DayAndNightCallsByTheirOneTimeStamp) {
  const NightWindow night = Window(19.30, 8.00);
  CalcTotals totals;
  PriceCall(&totals, Call(12, 0, 50), 2.00, 1.00, night, 10);
  EXPECT_EQ(totals.daySeconds, 60u);
  EXPECT_DOUBLE_EQ(totals.dayCharge, 2.00);
  PriceCall(&totals, Call(19, 30, 50), 2.00, 1.00, night, 10);
  EXPECT_EQ(totals.nightSeconds, 60u);
  EXPECT_DOUBLE_EQ(totals.nightCharge, 1.00);
  EXPECT_EQ(totals.totalSeconds, 120u);
  struct Case {
    int hour, minute;
    double nightEnd;
    bool day;
  } cases[] = {
      {8, 5, 8.30, false},  {8, 50, 8.30, true},  {8, 0, 8.00, false}, {8, 1, 8.00, true},
      {19, 29, 8.00, true}, {7, 56, 7.56, false}, {7, 57, 7.56, true}, {0, 0, 8.00, false},
  };
  // The window's decimals are clock digits, not fractions of an hour: against 8.30 a call at 8:05
  // is still night and one at 8:50 is day.
  for (const Case& c : cases) {
    EXPECT_EQ(IsDayCall(c.hour * 100 + c.minute, Window(19.30, c.nightEnd)), c.day)
        << c.hour << ":" << c.minute << " against " << c.nightEnd;
  }
}

TEST(PricingTest, ANegativeNegotiationTimeNeverChargesACallBelowZero) {
  // A hand-edited DIALFEE.CFG can hold a negative negotiation time; a call shorter than it
  // is charged nothing, and the seconds totals do not wrap round.
  const NightWindow night = Window(19.30, 8.00);
  CalcTotals totals;
  // One call by day and one by night, so that both branches of PriceCall meet a sum below zero: 50
  // - 100 and 30 - 100 each become 0 seconds.
  PriceCall(&totals, Call(12, 0, 50), 2.00, 1.00, night, -100);
  PriceCall(&totals, Call(23, 0, 30), 2.00, 1.00, night, -100);
  EXPECT_EQ(totals.daySeconds, 0u);
  EXPECT_EQ(totals.nightSeconds, 0u);
  EXPECT_EQ(totals.totalSeconds, 0u);
  EXPECT_DOUBLE_EQ(totals.dayCharge, 0);
  EXPECT_DOUBLE_EQ(totals.nightCharge, 0);
  // A longer call keeps what is left of it.
  PriceCall(&totals, Call(12, 0, 160), 2.00, 1.00, night, -100);
  // 160 - 100 leaves 60 seconds, one minute at the day rate of 2.00.
  EXPECT_EQ(totals.daySeconds, 60u);
  EXPECT_DOUBLE_EQ(totals.dayCharge, 2.00);
}

// A third decimal puts the edge between two minutes. With a night end of 8.005, 8:00 is night and
// 8:01 is day; rounding the edge to whole minutes could move it onto one of them and change that
// call's class.
TEST(PricingTest, NightEdgesWithThreeDecimalsAreComparedExactly) {
  struct Case {
    int hour, minute;
    double nightStart, nightEnd;
    bool day;
  } cases[] = {
      {8, 1, 19.30, 8.005, true},  {8, 0, 19.30, 8.005, false},  {8, 2, 19.30, 8.015, true},
      {8, 1, 19.30, 8.015, false}, {19, 29, 19.295, 8.00, true}, {19, 30, 19.295, 8.00, false},
      {12, 0, 12.005, 8.00, true}, {7, 56, 19.30, 7.56, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsDayCall(c.hour * 100 + c.minute, Window(c.nightStart, c.nightEnd)), c.day)
        << c.hour << ":" << c.minute << " against " << c.nightStart << " to " << c.nightEnd;
  }
}

// The count starts at -1, so four records give 3. Mail days rise whenever the day differs from the
// record just before: days 5, 5, 6, 5 give 3, because the return to day 5 counts again.
TEST(PricingTest, CallCountDatesAndMailDays) {
  CalcTotals totals;
  const Date dates[] = {{5, 3, 1998}, {5, 3, 1998}, {6, 3, 1998}, {5, 3, 1998}};
  EXPECT_TRUE(CountRecord(&totals, dates[0]));
  for (int i = 1; i < 4; ++i) EXPECT_FALSE(CountRecord(&totals, dates[i]));
  EXPECT_EQ(totals.callCount, 3);
  EXPECT_EQ(totals.mailDays, 3);
  FinishTotals(&totals);
  EXPECT_EQ(totals.firstDateText, "5/3/1998");
  EXPECT_EQ(totals.lastDateText, "5/3/1998");

  CalcTotals monthApart;
  CountRecord(&monthApart, Date{5, 3, 1998});
  CountRecord(&monthApart, Date{5, 4, 1998});
  EXPECT_EQ(monthApart.mailDays, 1);  // only the day of the month is compared

  CalcTotals one;
  CountRecord(&one, Date{5, 3, 1998});
  FinishTotals(&one);
  EXPECT_EQ(one.callCount, 0);
  EXPECT_EQ(one.lastDateText, "");
  EXPECT_EQ(one.lastDate.year, 0);
}

// The second call takes the sums past the narrower types of a single record: 120,000 seconds
// exceed 16 bits, and 4,000,000,000 bytes exceed a signed 32-bit number.
TEST(PricingTest, LargeTotalsAreCountedInFull) {
  CalcTotals totals;
  const NightWindow night = Window(19.30, 8.00);
  CallFacts call = Call(12, 0, 60000);
  call.sentBytes = 2000000000;
  call.receivedBytes = 2000000000;
  PriceCall(&totals, call, 1, 1, night, 0);
  PriceCall(&totals, call, 1, 1, night, 0);
  EXPECT_EQ(totals.daySeconds, 120000u);
  EXPECT_EQ(totals.sentTotal, 4000000000LL);
  const DerivedResults r = DeriveResults(totals, LogCounts{}, 0);
  EXPECT_EQ(RealText(r.sentMb, 2), "4000.00");
}

// Start units cost 99 * 0.25 = 24.75 for calls and 20 * 0.25 = 5.00 for failures. With the charges
// of 100 and 20.25 the total is 150.00, of which the 29.75 of start cost is 19.8 percent.
TEST(DerivedResultsTest, WorkedExample) {
  CalcTotals totals;
  totals.callCount = 99;
  totals.dayCharge = 100;
  totals.nightCharge = 20.25;
  LogCounts log;
  log.failedCalls = 20;
  const DerivedResults r = DeriveResults(totals, log, 0.25);
  EXPECT_EQ(RealText(r.connectStartCost, 2), "24.75");
  EXPECT_EQ(RealText(r.failedStartCost, 2), "5.00");
  EXPECT_EQ(RealText(r.totalCharge, 2), "150.00");
  EXPECT_EQ(RealText(r.startCostShare, 1), "19.8");
}

TEST(DerivedResultsTest, DaysAndZeroDivisors) {
  CalcTotals month;
  CountRecord(&month, Date{1, 3, 1998});
  CountRecord(&month, Date{31, 3, 1998});
  month.dayCharge = 31;
  DerivedResults r = DeriveResults(month, LogCounts{}, 0);
  // The 1st and the 31st both count, so the charge of 31 spreads to exactly 1 a day.
  EXPECT_EQ(r.days, 31);
  EXPECT_DOUBLE_EQ(r.averageDailyCharge, 1);

  CalcTotals empty;  // nothing counted: every share and average is 0, never nan
  // Set by hand, because fresh totals hold -1 here.
  empty.callCount = 0;
  r = DeriveResults(empty, LogCounts{}, 0);
  EXPECT_EQ(r.days, 1);
  for (double v : {r.dayShare, r.startCostShare, r.callsPerMailDay, r.receivedKbPerDay,
                   r.sentKbPerDay, r.busyShare, r.averageSpeed, r.averageDailyCharge}) {
    EXPECT_EQ(v, 0);
  }
  LogCounts noConnection;
  noConnection.speedSum = 0;
  noConnection.failedCalls = 3;
  r = DeriveResults(empty, noConnection, 0);
  // No connection is taken as one, so three failures are 3 of 4 attempts, 75 percent, and not 100.
  EXPECT_EQ(r.effectiveConnected, 1);
  EXPECT_EQ(RealText(r.busyShare, 1), "75.0");
}

// The shares are compared exactly, without a tolerance: 1 second of 4 must give 25 and 3 of 4 must
// give 75, with nothing lost to rounding.
TEST(DerivedResultsTest, DayShareAtTheRatingEdges) {
  CalcTotals t;
  t.daySeconds = 25;
  t.nightSeconds = 75;
  EXPECT_EQ(DeriveResults(t, LogCounts{}, 0).dayShare, 25);
  t.daySeconds = 1;
  t.nightSeconds = 3;
  EXPECT_EQ(DeriveResults(t, LogCounts{}, 0).dayShare, 25);
  t.daySeconds = 3;
  t.nightSeconds = 1;
  EXPECT_EQ(DeriveResults(t, LogCounts{}, 0).dayShare, 75);
}

}  // namespace
