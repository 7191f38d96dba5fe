// The rates a call is billed with: the first record, registration, the reduced-charge
// weekday, and missing systems listed and priced with the rates of the call before.
#include "calc/billing.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/calendar.h"
#include "core/convert.h"
#include "costtable/cost_table.h"
#include "run/run_state.h"
#include "tests/support/record_fixtures.h"
#include "tests/support/test_support.h"

namespace {

using fixtures::Call;
using fixtures::Entry;

// One past the last weekday, 6 for Sunday, so OnReducedDay answers false before it looks at the
// date.
constexpr unsigned kNoReducedDay = 7;
// Weekdays count from 0 for Monday; 7 March 1998, used below, is such a Saturday.
constexpr unsigned kSaturday = 5;

/// The rates of the call as a pass gets them: from its record's bytes.
Rates RatesOf(CallBilling* billing, const HistoryRecord& call) {
  std::uint8_t bytes[kHistoryRecordSize];
  EncodeHistoryRecord(call, bytes);
  return billing->RatesOf(NodeNumbersOf(call), Date{call.day, call.month, call.year}, bytes);
}

class BillingTest : public ScreenTest {
 protected:
  // The file comes out one record longer than the list of entries, which is why one system makes a
  // size of 2 * kCostRecordSize in the checks below.
  void WriteTable(const std::vector<CostRecord>& records,
                  TableCreator creator = TableCreator::kInteractive) {
    dir->Write("DIALFEE.SET", fixtures::CostTableBytes(records, creator));
  }
};

// Without a table the first registration creates it with the interactive header and asks
// for the rates, whichever record the call is.
TEST_F(BillingTest, CalculateCreatesTheTableAndRegistersWithTheRatesEntered) {
  Keys("0.125\r\r");
  CallBilling billing(RateSource::kRegister, TheRateIndex(), kNoReducedDay);
  const Rates rates = RatesOf(&billing, Call(2, 236, 100, 0));
  EXPECT_EQ(rates.day, 0.125);
  EXPECT_EQ(rates.night, 0.0625);
  EXPECT_EQ(KeysLeft(), 0u);
  EXPECT_EQ(dir->Read("DIALFEE.SET"),
            fixtures::CostTableBytes({Entry("Hub of Net 236", "2:236/100.0", 0.125, 0.0625)},
                                     TableCreator::kInteractive));
}

TEST_F(BillingTest, CalculateRegistersALaterMissingSystemWithTheRatesEntered) {
  WriteTable({});
  Keys("2\r\r");
  CallBilling billing(RateSource::kRegister, TheRateIndex(), kNoReducedDay);
  const Rates rates = RatesOf(&billing, Call(2, 236, 100, 0));
  EXPECT_EQ(rates.day, 2);
  EXPECT_EQ(rates.night, 1);
  EXPECT_EQ(dir->Read("DIALFEE.SET").size(), 2 * kCostRecordSize);
}

TEST_F(BillingTest, ReducedChargeWeekdayBillsTheDayAtTheNightRate) {
  WriteTable({Entry("Hub", "2:236/100.0", 1, 0.375)});
  HistoryRecord saturday = Call(2, 236, 100, 0);
  saturday.day = 7;
  saturday.hour = 14;
  saturday.minute = 0;
  HistoryRecord friday = saturday;
  friday.day = 6;

  CallBilling report(RateSource::kCarryOver, TheRateIndex(), kSaturday);
  Rates rates = RatesOf(&report, saturday);
  EXPECT_EQ(rates.day, 0.375);
  EXPECT_EQ(rates.night, 0.375);
  EXPECT_EQ(report.reducedDayCalls(), 1);
  rates = RatesOf(&report, friday);
  EXPECT_EQ(rates.day, 1);
  EXPECT_EQ(rates.night, 0.375);
  EXPECT_EQ(report.reducedDayCalls(), 1);

  CallBilling calculate(RateSource::kRegister, TheRateIndex(), kSaturday);
  EXPECT_EQ(RatesOf(&calculate, saturday).day, 0.375);
  EXPECT_EQ(calculate.reducedDayCalls(), 1);

  CallBilling none(RateSource::kCarryOver, TheRateIndex(), kNoReducedDay);
  EXPECT_EQ(RatesOf(&none, saturday).day, 1);
  EXPECT_EQ(none.reducedDayCalls(), 0);
}

// The call that registers its system gets the reduced-charge weekday as the later calls of
// that system do, so a pass prices the same whether or not the table already held it.
TEST_F(BillingTest, TheRegisteringCallGetsTheReducedChargeWeekdayToo) {
  const struct {
    int day;  // of March 1998: 7 is the Saturday
    const char* keys;
    double dayRate, nightRate;
    int reducedCalls;
  } cases[] = {
      {7, "2\r\r", 1, 1, 1},  // entered 2 and 1: the whole Saturday at 1
      {6, "2\r\r", 2, 1, 0},  // a Friday keeps the day rate entered
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "day " << c.day);
    std::remove((dir->path() + "/DIALFEE.SET").c_str());
    ForgetCostTableIndex();
    Keys(c.keys);
    HistoryRecord call = Call(2, 236, 100, 0);
    call.day = static_cast<std::uint16_t>(c.day);
    call.hour = 14;
    // Registered by the first pass, found in the table by the second: the same rates and
    // the same count.
    for (const bool missing : {true, false}) {
      SCOPED_TRACE(missing ? "registering" : "found");
      CallBilling billing(RateSource::kRegister, TheRateIndex(), kSaturday);
      const Rates rates = RatesOf(&billing, call);
      EXPECT_EQ(rates.day, c.dayRate);
      EXPECT_EQ(rates.night, c.nightRate);
      EXPECT_EQ(billing.reducedDayCalls(), c.reducedCalls);
      EXPECT_EQ(billing.lastMissing(), missing);
    }
  }
}

TEST_F(BillingTest, InvalidDateGetsNoReducedCharge) {
  WriteTable({Entry("Hub", "2:236/100.0", 1, 0.375)});
  HistoryRecord r = Call(2, 236, 100, 0);
  r.day = 30;
  r.month = 2;
  CallBilling billing(RateSource::kCarryOver, TheRateIndex(),
                      static_cast<unsigned>(Weekday(30, 2, 1998)));
  EXPECT_EQ(RatesOf(&billing, r).day, 1);
  EXPECT_EQ(billing.reducedDayCalls(), 0);
}

TEST_F(BillingTest, ReducedChargeFollowsTheDateCheckOfThePaddedText) {
  WriteTable({Entry("Hub", "2:236/100.0", 1, 0.375)});
  const int years[] = {0, 98, 999, 1000, 1899, 1900, 1996, 1998, 2000, 2078, 2079, 9999, 19980};
  int validCount = 0;
  for (int year : years) {
    for (int month = 0; month <= 13; ++month) {
      for (int dayOfMonth = 0; dayOfMonth <= 32; ++dayOfMonth) {
        HistoryRecord r = Call(2, 236, 100, 0);
        r.year = static_cast<std::uint16_t>(year);
        r.month = static_cast<std::uint16_t>(month);
        r.day = static_cast<std::uint16_t>(dayOfMonth);
        const bool valid = DateIsValid(PaddedDateText(r));
        validCount += valid;
        CallBilling billing(RateSource::kCarryOver, TheRateIndex(),
                            static_cast<unsigned>(Weekday(r.day, r.month, r.year)));
        ASSERT_EQ(RatesOf(&billing, r).day, valid ? 0.375 : 1) << PaddedDateText(r);
        ASSERT_EQ(billing.reducedDayCalls(), valid ? 1 : 0) << PaddedDateText(r);
      }
    }
  }
  EXPECT_GT(validCount, 0);
}

TEST_F(BillingTest, TheReportListsMissingSystemsAndCarriesTheRatesOver) {
  WriteTable({Entry("Hub", "1:1/1.0", 1, 0.5)}, TableCreator::kBatch);
  RunState& state = TheRunState();
  CallBilling billing(RateSource::kCarryOver, TheRateIndex(), kNoReducedDay);
  Rates rates = RatesOf(&billing, Call(2, 236, 100, 0));
  EXPECT_EQ(rates.day, 0);  // nothing to carry over yet
  EXPECT_EQ(rates.night, 0);
  EXPECT_FALSE(state.costTableComplete);
  EXPECT_TRUE(state.unregisteredCalls[0].empty());
  EXPECT_EQ(state.unregisteredCalls[1], "! 5/3/1998-9:5   2:236/100.0 Hub of Net 236");

  state.costTableComplete = true;
  EXPECT_EQ(RatesOf(&billing, Call(1, 1, 1, 0)).day, 1);
  EXPECT_TRUE(state.costTableComplete);
  HistoryRecord big = Call(65535, 65535, 65535, 65535);
  big.day = big.month = big.year = big.hour = big.minute = 65535;
  big.systemName = std::string(30, 'N');
  rates = RatesOf(&billing, big);
  EXPECT_EQ(rates.day, 1);
  EXPECT_EQ(rates.night, 0.5);
  EXPECT_FALSE(state.costTableComplete);
  EXPECT_EQ(state.unregisteredCalls[2].Str(),
            std::string("! 65535/65535/65535-65   65535:65535/65535.65535 ")
                .append(30, 'N')
                .substr(0, 60));
  EXPECT_EQ(dir->Read("DIALFEE.SET").size(), 2 * kCostRecordSize);  // nothing written
}

TEST_F(BillingTest, UnregisteredListHoldsFortyNineCalls) {
  WriteTable({});
  RunState& state = TheRunState();
  state.unregisteredCalls[3] = "taken";
  CallBilling billing(RateSource::kCarryOver, TheRateIndex(), kNoReducedDay);
  for (int i = 1; i <= 60; ++i) RatesOf(&billing, Call(2, 236, static_cast<std::uint16_t>(i), 0));
  EXPECT_TRUE(state.unregisteredCalls[0].empty());
  EXPECT_EQ(state.unregisteredCalls[1].Str().substr(17), "2:236/1.0 Hub of Net 236");
  EXPECT_EQ(state.unregisteredCalls[3], "taken");
  EXPECT_EQ(state.unregisteredCalls[4].Str().substr(17), "2:236/3.0 Hub of Net 236");
  EXPECT_EQ(state.unregisteredCalls[49].Str().substr(17), "2:236/48.0 Hub of Net 236");
  EXPECT_FALSE(state.costTableComplete);
}

// The name is the remote system's own: a CR and ^A in it would start a control line of the
// netmail report, a NUL would end the message.
TEST_F(BillingTest, AListedNameHoldsNoControlByte) {
  HistoryRecord call = Call(2, 236, 100, 0);
  call.systemName = std::string("Evil\r\x01INTL 1:1/1\0\x1b[2J\x7f\x8e", 23);
  const std::string text = UnregisteredCallText(call);
  EXPECT_EQ(text.substr(17), "2:236/100.0 Evil??INTL 1:1/1??[2J?\x8e");
}

/// Keeps what the pass tells of every priced record.
class CallList : public PassObserver {
 public:
  void Priced(const PricedCall& call) override {
    calls.push_back(call);
    // The record is copied because call.record points at one HistoryRecord that PriceCalls reuses
    // for each call and that is gone once it returns. After the pass, read records[i], not
    // calls[i].record.
    records.push_back(*call.record);
  }
  std::vector<PricedCall> calls;
  std::vector<HistoryRecord> records;
};

TEST_F(BillingTest, AnObserverSeesEveryPricedRecordAsTheTotalsGotIt) {
  WriteTable({Entry("Hub", "2:236/100.0", 2, 1), Entry("Gate", "2:238/1.0", 0.75, 0.375)},
             TableCreator::kBatch);
  dir->Write("OUTBOUND.HIS",
             fixtures::HistoryBytes({Call(5, 3, 1998, 12, 0, 2, 236, 100, 50),     // day 2.00
                                     Call(5, 3, 1998, 20, 0, 2, 238, 1, 110),      // night 0.375
                                     Call(5, 3, 1998, 13, 7, 2, 230, 9, 77),       // missing
                                     Call(6, 3, 1998, 19, 29, 2, 236, 100, 1)}));  // day
  // Read as hours and minutes, 19:30: the last call, at 19:29, must still be a day call, which
  // 19.3 hours (19:18) would make a night one.
  TheSettings().nightStart = 19.30;
  TheSettings().nightEnd = 8.00;
  // Added to each call's duration, so 50, 110, 77 and 1 seconds are billed as 60, 120, 87 and 11.
  TheSettings().negotiationSeconds = 10;
  TheSettings().reducedDay = kNoReducedDay;
  HistoryReader reader;
  reader.OpenForPass(dir->path() + "/OUTBOUND.HIS");
  ProgressBar bar(2, 2, 1, 0);
  CallList list;
  const PassResults results =
      PriceHistory(&reader, RateSource::kCarryOver, RecordFilter{}, &bar, LogCounts{}, &list);

  ASSERT_EQ(list.calls.size(), 4u);
  // The third call carries over both rates of the second, 0.75 and 0.375. Being a day call it is
  // priced at 0.75, although the second itself was charged at the night rate.
  struct Expected {
    bool isCall, missing, day;
    std::uint32_t seconds;
    double rate;
    std::uint16_t node;
  } expected[] = {{false, false, true, 60, 2, 100},
                  {true, false, false, 120, 0.375, 1},
                  {true, true, true, 87, 0.75, 9},  // the rates of the call before
                  {true, false, true, 11, 2, 100}};
  double day = 0;
  double night = 0;
  for (std::size_t i = 0; i < list.calls.size(); ++i) {
    const PricedCall& call = list.calls[i];
    const Expected& e = expected[i];
    EXPECT_EQ(call.isCall, e.isCall) << i;
    EXPECT_EQ(call.missing, e.missing) << i;
    EXPECT_EQ(call.added.dayCall, e.day) << i;
    EXPECT_EQ(call.added.seconds, e.seconds) << i;
    EXPECT_EQ(call.added.rate, e.rate) << i;
    // Compared without tolerance, so a pricing formula that rounds differently fails even if it is
    // mathematically equal.
    EXPECT_EQ(call.added.charge, e.seconds / 60.0 * e.rate) << i;
    EXPECT_EQ(list.records[i].node, e.node) << i;
    (call.added.dayCall ? day : night) += call.added.charge;
  }
  // Added in the same order, the charges give the totals to the last bit.
  EXPECT_EQ(day, results.totals.dayCharge);
  EXPECT_EQ(night, results.totals.nightCharge);
  // Four records are counted, but without node mode the count starts at -1, which matches the
  // first record's isCall being false.
  EXPECT_EQ(results.totals.callCount, 3);
}

// Another table priced in the same pass: a copy of DIALFEE.SET gives every call exactly as
// the pass priced it (the first record of a missing system at 0, a missing system at the
// rates of the call before, the reduced-charge Saturday's too, the first record of a key
// winning, a key not in canonical form never matching); another table prices by its rates.
TEST_F(BillingTest, AHeldTablePricesTheCallsOfThePassByTheSameRules) {
  const std::vector<CostRecord> table = {
      CostTableHeader(TableCreator::kBatch), Entry("Hub", "2:236/100.0", 2, 1),
      Entry("Hub again", "2:236/100.0", 9, 9), Entry("Gate", "2:238/1.0", 0.75, 0.375),
      Entry("Padded", "2:230/09.0", 5, 5)};
  dir->Write("DIALFEE.SET",
             fixtures::CostTableBytes(std::vector<CostRecord>(table.begin() + 1, table.end())));
  dir->Write("OUTBOUND.HIS",
             fixtures::HistoryBytes({Call(6, 3, 1998, 12, 0, 2, 230, 9, 50),      // missing first
                                     Call(6, 3, 1998, 12, 0, 2, 236, 100, 50),    // day 2
                                     Call(7, 3, 1998, 12, 0, 2, 238, 1, 110),     // Saturday
                                     Call(7, 3, 1998, 13, 7, 2, 230, 9, 77),      // carried
                                     Call(9, 3, 1998, 13, 7, 2, 230, 9, 77),      // carried
                                     Call(9, 3, 1998, 20, 0, 2, 236, 100, 1)}));  // night
  TheSettings().nightStart = 19.30;
  TheSettings().nightEnd = 8.00;
  TheSettings().negotiationSeconds = 10;
  TheSettings().reducedDay = kSaturday;
  HistoryReader reader;
  reader.OpenForPass(dir->path() + "/OUTBOUND.HIS");
  ProgressBar bar(2, 2, 1, 0);
  CallList list;
  PriceCalls(&reader, RateSource::kCarryOver, RecordFilter{}, &bar, &list);
  ASSERT_EQ(list.calls.size(), 6u);

  HeldTableBilling copy(table, TheSettings());
  HeldTableBilling other(
      {Entry("Cheap hub", "2:236/100.0", 1, 0.5), Entry("Found", "2:230/9.0", 0.6, 0.3)},
      TheSettings());
  // The other table: 2:238/1 missing, so it carries the rates of the call before (the
  // first call's 0.6 by day); on Saturday its rates stay the day's, as it is the call
  // before's that carry, and they were not Saturday's.
  const struct {
    bool missing;
    double rate;
  } expected[] = {{false, 0.6}, {false, 1}, {true, 1}, {false, 0.3}, {false, 0.6}, {false, 0.5}};
  for (std::size_t i = 0; i < list.calls.size(); ++i) {
    PricedCall call = list.calls[i];
    call.record = &list.records[i];
    const PricedCall same = copy.PriceAgain(call);
    EXPECT_EQ(same.missing, call.missing) << i;
    EXPECT_EQ(same.isCall, call.isCall) << i;
    EXPECT_EQ(same.added.dayCall, call.added.dayCall) << i;
    EXPECT_EQ(same.added.seconds, call.added.seconds) << i;
    EXPECT_EQ(same.added.rate, call.added.rate) << i;
    EXPECT_EQ(same.added.charge, call.added.charge) << i;
    const PricedCall again = other.PriceAgain(call);
    EXPECT_EQ(again.missing, expected[i].missing) << i;
    EXPECT_EQ(again.added.rate, expected[i].rate) << i;
    EXPECT_EQ(again.added.charge, again.added.seconds / 60.0 * expected[i].rate) << i;
    EXPECT_EQ(again.record, call.record);
  }
  // The pass itself: the first record missing at 0, the carried calls at the Saturday
  // night rate of 2:238/1 (its day rate was made the night's), the padded key never found.
  EXPECT_TRUE(list.calls[0].missing);
  EXPECT_EQ(list.calls[0].added.rate, 0);
  EXPECT_EQ(list.calls[2].added.rate, 0.375);
  EXPECT_TRUE(list.calls[3].missing);
  EXPECT_EQ(list.calls[3].added.rate, 0.375);
  EXPECT_EQ(list.calls[4].added.rate, 0.375);
  EXPECT_EQ(list.calls[5].added.rate, 1);
}

}  // namespace
