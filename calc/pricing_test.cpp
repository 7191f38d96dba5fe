// Day and night, mail days, negotiation time and totals as the pass counts them, and the
// derived values.
#include "calc/pricing.h"

#include <gtest/gtest.h>

#include <vector>

#include "calc/billing.h"
#include "core/convert.h"
#include "history/history_file.h"
#include "screen/progress_bar.h"
#include "tests/support/record_fixtures.h"
#include "tests/support/test_support.h"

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

using fixtures::Entry;

/// A call of 5 March 1998 (or of the date given) to 2:236/100, which the table prices at 2
/// a minute by day and 1 by night.
HistoryRecord Call(int hour, int minute, std::uint16_t seconds, int day = 5, int month = 3) {
  return fixtures::Call(day, month, 1998, hour, minute, 2, 236, 100, seconds);
}

/// The pass (PriceCalls, as Calculate and the report engine run it) over a history of the
/// records given: night 19.30 to 8.00, no reduced-charge day.
class PricingTest : public ScreenTest {
 protected:
  PassResults Pass(const std::vector<HistoryRecord>& records, int negotiationSeconds,
                   RecordFilter filter = {}) {
    dir->Write("DIALFEE.SET",
               fixtures::CostTableBytes({Entry("Hub", "2:236/100.0", 2, 1)}, TableCreator::kBatch));
    dir->Write("OUTBOUND.HIS", fixtures::HistoryBytes(records));
    TheSettings().historyDir = "";
    TheSettings().nightStart = 19.30;
    TheSettings().nightEnd = 8.00;
    TheSettings().negotiationSeconds = negotiationSeconds;
    TheSettings().reducedDay = 7;
    HistoryReader reader;
    reader.OpenForPass(dir->path() + "/OUTBOUND.HIS");
    ProgressBar bar(2, 2, 1, 0);
    return FinishPass(PriceCalls(&reader, RateSource::kCarryOver, filter, &bar), LogCounts{}, 0);
  }
};

TEST_F(PricingTest, DayAndNightCallsByTheirOneTimeStamp) {
  CalcTotals totals = Pass({Call(12, 0, 50)}, 10).totals;
  EXPECT_EQ(totals.daySeconds, 60u);
  EXPECT_DOUBLE_EQ(totals.dayCharge, 2.00);
  totals = Pass({Call(12, 0, 50), Call(19, 30, 50)}, 10).totals;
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
  for (const Case& c : cases) {
    EXPECT_EQ(IsDayCall(c.hour * 100 + c.minute, Window(19.30, c.nightEnd)), c.day)
        << c.hour << ":" << c.minute << " against " << c.nightEnd;
  }
}

TEST_F(PricingTest, ANegativeNegotiationTimeNeverChargesACallBelowZero) {
  // A hand-edited DIALFEE.CFG can hold a negative negotiation time; a call shorter than it
  // is charged nothing, and the seconds totals do not wrap round.
  CalcTotals totals = Pass({Call(12, 0, 50), Call(23, 0, 30)}, -100).totals;
  EXPECT_EQ(totals.daySeconds, 0u);
  EXPECT_EQ(totals.nightSeconds, 0u);
  EXPECT_EQ(totals.totalSeconds, 0u);
  EXPECT_DOUBLE_EQ(totals.dayCharge, 0);
  EXPECT_DOUBLE_EQ(totals.nightCharge, 0);
  // A longer call keeps what is left of it.
  totals = Pass({Call(12, 0, 50), Call(23, 0, 30), Call(12, 0, 160)}, -100).totals;
  EXPECT_EQ(totals.daySeconds, 60u);
  EXPECT_DOUBLE_EQ(totals.dayCharge, 2.00);
}

TEST(PricingRulesTest, NightEdgesWithThreeDecimalsAreComparedExactly) {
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

// The pass's own counting: the call count (one below the records, from 0 in node mode), the
// first and the last date, and a mail day wherever the day of the month changes.
TEST_F(PricingTest, CallCountDatesAndMailDays) {
  const struct {
    std::vector<HistoryRecord> records;
    bool nodeMode;
    double calls, mailDays;
    const char* first;
    const char* last;
  } cases[] = {
      {{Call(9, 0, 1, 5), Call(10, 0, 1, 5), Call(11, 0, 1, 6), Call(12, 0, 1, 5)},
       false,
       3,
       3,
       "5/3/1998",
       "5/3/1998"},
      {{Call(9, 0, 1, 1), Call(10, 0, 1, 2), Call(11, 0, 1, 2), Call(9, 0, 1, 9, 4)},
       false,
       3,
       3,
       "1/3/1998",
       "9/4/1998"},
      {{Call(9, 0, 1, 5, 3), Call(9, 0, 1, 5, 4)}, false, 1, 1, "5/3/1998", "5/4/1998"},  // the
      // day of the month alone is compared
      {{Call(9, 0, 1, 5)}, false, 0, 1, "5/3/1998", ""},  // one record: no last date
      {{Call(9, 0, 1, 5), Call(10, 0, 1, 7)}, true, 2, 2, "5/3/1998", "7/3/1998"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.records.size() << " records, node mode " << c.nodeMode);
    RecordFilter filter;
    filter.nodeMode = c.nodeMode;
    filter.matchable = true;
    filter.node = NodeNumbers{2, 236, 100, 0};
    const CalcTotals totals = Pass(c.records, 0, filter).totals;
    EXPECT_EQ(totals.callCount, c.calls);
    EXPECT_EQ(totals.mailDays, c.mailDays);
    EXPECT_EQ(totals.recordsCounted, static_cast<std::int64_t>(c.records.size()));
    EXPECT_EQ(totals.firstDateText, c.first);
    EXPECT_EQ(totals.lastDateText, c.last);
    if (c.records.size() == 1) {
      EXPECT_EQ(totals.lastDate.year, 0);
    }
  }
  // In node mode a record of another system is not counted at all.
  RecordFilter other;
  other.nodeMode = true;
  other.matchable = true;
  other.node = NodeNumbers{2, 236, 101, 0};
  const CalcTotals none = Pass({Call(9, 0, 60, 5), Call(10, 0, 60, 6)}, 0, other).totals;
  EXPECT_EQ(none.callCount, 0);
  EXPECT_EQ(none.mailDays, 0);
  EXPECT_EQ(none.daySeconds, 0u);
}

TEST_F(PricingTest, LargeTotalsAreCountedInFull) {
  HistoryRecord call = Call(12, 0, 60000);
  call.sentBytes = 2000000000;
  call.receivedBytes = 2000000000;
  const CalcTotals totals = Pass({call, call}, 0).totals;
  EXPECT_EQ(totals.daySeconds, 120000u);
  EXPECT_EQ(totals.sentTotal, 4000000000LL);
  EXPECT_EQ(totals.receivedTotal, 4000000000LL);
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
  month.callCount = 1;
  month.recordsCounted = 2;
  month.firstDate = Date{1, 3, 1998};
  month.lastDate = Date{31, 3, 1998};
  month.dayCharge = 31;
  DerivedResults r = DeriveResults(month, LogCounts{}, 0);
  EXPECT_EQ(r.days, 31);
  EXPECT_DOUBLE_EQ(r.averageDailyCharge, 1);

  CalcTotals empty;  // nothing counted: every share and average is 0, never nan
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
