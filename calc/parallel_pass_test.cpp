// The batch pass on worker threads gives what the pass on one thread gives, to the last bit:
// histories with missing systems at the parts' edges and in whole parts, the first record
// missing, node mode, reduced-charge days, a file cut short and a failed read.
#include "calc/parallel_pass.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "costtable/cost_table.h"
#include "run/run_state.h"
#include "tests/support/record_fixtures.h"
#include "tests/support/test_support.h"

namespace {

using fixtures::Call;
using fixtures::Entry;

constexpr unsigned kSaturday = 5;

class CallList : public PassObserver {
 public:
  void Priced(const PricedCall& call) override {
    calls.push_back(call);
    records.push_back(*call.record);
  }
  std::vector<PricedCall> calls;
  std::vector<HistoryRecord> records;
};

/// What a pass leaves: its totals, the listed calls and what the observer was told.
struct PassOutcome {
  PricedCalls priced;
  std::vector<std::string> unregistered;
  bool complete = true;
  CallList list;
};

/// Nodes 1 to 9 of net 236 are in the table, 10 to 12 are not; rates whose sums round.
const std::vector<CostRecord> kTable = {
    Entry("One", "2:236/1.0", 0.13, 0.07),   Entry("Two", "2:236/2.0", 0.29, 0.11),
    Entry("Three", "2:236/3.0", 1.7, 0.3),   Entry("Four", "2:236/4.0", 0.1, 0.01),
    Entry("Five", "2:236/5.0", 2.35, 1.15),  Entry("Six", "2:236/6.0", 0.333, 0.17),
    Entry("Seven", "2:236/7.0", 0.7, 0.35),  Entry("Eight", "2:236/8.0", 0.9, 0.45),
    Entry("Nine", "2:236/9.0", 0.05, 0.025),
};

/// count calls over March 1998, a few a day at changing hours; node(i) picks each system.
template <typename Node>
std::vector<HistoryRecord> History(int count, Node node) {
  std::vector<HistoryRecord> calls;
  unsigned seed = 12345;
  for (int i = 0; i < count; ++i) {
    seed = seed * 1103515245u + 12345u;
    const int day = 1 + i / 7 % 28;
    const int hour = static_cast<int>(seed >> 16) % 24;
    const auto seconds = static_cast<std::uint16_t>((seed >> 8) % 2000);
    calls.push_back(Call(day, 3, 1998, hour, static_cast<int>(seed >> 4) % 60, 2, 236,
                         static_cast<std::uint16_t>(node(i)), seconds,
                         static_cast<std::int32_t>(seed % 100000), static_cast<std::int32_t>(i)));
  }
  return calls;
}

class ParallelPassTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    TheSettings().nightStart = 19.30;
    TheSettings().nightEnd = 8.00;
    TheSettings().negotiationSeconds = 10;
    TheSettings().reducedDay = kSaturday;
  }

  void Write(const std::vector<HistoryRecord>& calls) {
    dir->Write("DIALFEE.SET", fixtures::CostTableBytes(kTable, TableCreator::kBatch));
    dir->Write("OUTBOUND.HIS", fixtures::HistoryBytes(calls));
  }

  PassOutcome Pass(const PassThreads& threads, const RecordFilter& filter = RecordFilter{}) {
    TheRunState() = RunState{};
    TheRunState().costTableComplete = true;
    PassOutcome outcome;
    HistoryReader reader;
    reader.OpenForPass(dir->path() + "/OUTBOUND.HIS");
    ProgressBar bar(2, 2, 1, 0);
    outcome.priced =
        PriceCallsOn(threads, &reader, RateSource::kCarryOver, filter, &bar, &outcome.list);
    for (const auto& text : TheRunState().unregisteredCalls) {
      outcome.unregistered.emplace_back(text.View());
    }
    outcome.complete = TheRunState().costTableComplete;
    return outcome;
  }
};

void ExpectSame(const PassOutcome& one, const PassOutcome& parts) {
  const CalcTotals& a = one.priced.totals;
  const CalcTotals& b = parts.priced.totals;
  EXPECT_EQ(a.callCount, b.callCount);
  EXPECT_EQ(a.mailDays, b.mailDays);
  EXPECT_EQ(a.daySeconds, b.daySeconds);
  EXPECT_EQ(a.nightSeconds, b.nightSeconds);
  EXPECT_EQ(a.totalSeconds, b.totalSeconds);
  EXPECT_EQ(a.sentTotal, b.sentTotal);
  EXPECT_EQ(a.receivedTotal, b.receivedTotal);
  // Exact equality of the reals: the charges must be added in the same order.
  EXPECT_EQ(a.dayCharge, b.dayCharge);
  EXPECT_EQ(a.nightCharge, b.nightCharge);
  EXPECT_EQ(DateOrder(a.firstDate), DateOrder(b.firstDate));
  EXPECT_EQ(DateOrder(a.lastDate), DateOrder(b.lastDate));
  EXPECT_EQ(a.recordsCounted, b.recordsCounted);
  EXPECT_EQ(a.previousDay, b.previousDay);
  EXPECT_EQ(one.priced.reducedDayCalls, parts.priced.reducedDayCalls);
  EXPECT_EQ(one.priced.historyRecords, parts.priced.historyRecords);
  EXPECT_EQ(one.unregistered, parts.unregistered);
  EXPECT_EQ(one.complete, parts.complete);
  ASSERT_EQ(one.list.calls.size(), parts.list.calls.size());
  for (std::size_t i = 0; i < one.list.calls.size(); ++i) {
    const PricedCall& x = one.list.calls[i];
    const PricedCall& y = parts.list.calls[i];
    EXPECT_EQ(x.isCall, y.isCall) << i;
    EXPECT_EQ(x.missing, y.missing) << i;
    EXPECT_EQ(x.added.dayCall, y.added.dayCall) << i;
    EXPECT_EQ(x.added.seconds, y.added.seconds) << i;
    EXPECT_EQ(x.added.rate, y.added.rate) << i;
    EXPECT_EQ(x.added.charge, y.added.charge) << i;
    EXPECT_EQ(NodeKey(one.list.records[i]), NodeKey(parts.list.records[i])) << i;
    EXPECT_EQ(one.list.records[i].receivedBytes, parts.list.records[i].receivedBytes) << i;
  }
}

// Every case against the pass on one thread, with parts of a few records so that missing
// systems fall on the parts' first records, fill whole parts and follow a reduced-charge
// day's call across an edge.
TEST_F(ParallelPassTest, PartsGiveThePassOnOneThreadToTheLastBit) {
  const auto everyFifthMissing = [](int i) { return i % 5 == 0 ? 10 + i % 3 : 1 + i % 9; };
  const auto runsOfMissing = [](int i) { return i % 40 < 17 ? 10 + i % 3 : 1 + i % 9; };
  const auto allFound = [](int i) { return 1 + i % 9; };
  const auto noneFound = [](int i) { return 10 + i % 3; };
  const auto node3Rare = [](int i) { return i % 13 == 0 ? 3 : 10 + i % 2; };
  const struct Case {
    const char* name;
    std::vector<HistoryRecord> calls;
    PassThreads threads;
    RecordFilter filter;
  } cases[] = {
      {"missing at part starts", History(300, everyFifthMissing), {2, 5}, {}},
      {"runs of missing longer than a part", History(300, runsOfMissing), {3, 7}, {}},
      {"parts of one record", History(60, everyFifthMissing), {4, 1}, {}},
      {"one part", History(50, runsOfMissing), {2, 64}, {}},
      {"the last part short", History(301, everyFifthMissing), {1, 10}, {}},
      {"all found", History(500, allFound), {3, 16}, {}},
      {"none found", History(120, noneFound), {2, 8}, {}},
      {"one record", History(1, allFound), {2, 4}, {}},
      {"node mode", History(400, node3Rare), {3, 6}, {true, true, NodeNumbers{2, 236, 3, 0}}},
      {"node mode, a node never called",
       History(90, allFound),
       {2, 6},
       {true, true, NodeNumbers{2, 236, 12, 0}}},
      {"node mode, no such node", History(90, allFound), {2, 6}, {true, false, NodeNumbers{}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Write(c.calls);
    const PassOutcome one = Pass(PassThreads{}, c.filter);
    const PassOutcome parts = Pass(c.threads, c.filter);
    ExpectSame(one, parts);
    EXPECT_EQ(one.priced.totals.recordsCounted, static_cast<std::int64_t>(one.list.calls.size()));
  }
}

// The cases above must exercise what the parts have to resolve in order: calls carried over
// a part's edge, reduced-charge calls and a first record whose system is missing.
TEST_F(ParallelPassTest, TheCasesCarryRatesOverPartEdges) {
  Write(History(300, [](int i) { return i % 5 == 0 ? 10 + i % 3 : 1 + i % 9; }));
  const PassOutcome parts = Pass(PassThreads{2, 5});
  ASSERT_EQ(parts.list.calls.size(), 300u);
  EXPECT_TRUE(parts.list.calls[0].missing);
  EXPECT_EQ(parts.list.calls[0].added.rate, 0);
  // Record 5 opens the second part: it is missing and takes the rates record 4 (node 5,
  // 2.35 by day and 1.15 by night) was billed, the reduced day's included.
  ASSERT_EQ(parts.list.records[4].node, 5);
  ASSERT_GE(parts.list.records[5].node, 10);
  EXPECT_TRUE(parts.list.calls[5].missing);
  const double day4 = OnReducedDay(parts.list.records[4], kSaturday) ? 1.15 : 2.35;
  // The table holds its rates as 6-byte reals: near the decimal ones.
  EXPECT_NEAR(parts.list.calls[5].added.rate, parts.list.calls[5].added.dayCall ? day4 : 1.15,
              1e-9);
  EXPECT_GT(parts.priced.reducedDayCalls, 0);
  EXPECT_FALSE(parts.complete);
  EXPECT_EQ(parts.unregistered[1].substr(0, 2), "! ");
}

// Without DIALFEE.SET the pass runs on one thread, which creates the table with the batch
// header at its first lookup.
TEST_F(ParallelPassTest, AMissingTableIsCreatedAsOnOneThread) {
  dir->Write("OUTBOUND.HIS", fixtures::HistoryBytes(History(40, [](int i) { return 1 + i % 9; })));
  const PassOutcome parts = Pass(PassThreads{2, 4});
  EXPECT_EQ(dir->Read("DIALFEE.SET"), fixtures::CostTableBytes({}, TableCreator::kBatch));
  EXPECT_EQ(parts.list.calls.size(), 40u);
  EXPECT_EQ(parts.priced.totals.dayCharge + parts.priced.totals.nightCharge, 0);
}

// A history cut short after the open: a clean cut ends the pass there, a cut inside a record
// is read error 100, as on one thread; a failed read is read error 100 too.
TEST_F(ParallelPassTest, AShortFileOrAFailedReadEndsAsOnOneThread) {
  const auto node = [](int i) { return 1 + i % 12; };
  for (const bool partial : {false, true}) {
    SCOPED_TRACE(partial ? "cut inside a record" : "cut between records");
    const std::size_t cut = 37 * kHistoryRecordSize + (partial ? 50 : 0);
    int status[2] = {0, 0};
    PassOutcome outcome[2];
    for (int threaded = 0; threaded < 2; ++threaded) {
      Write(History(100, node));
      TheRunState() = RunState{};
      HistoryReader reader;
      reader.OpenForPass(dir->path() + "/OUTBOUND.HIS");
      ASSERT_EQ(truncate((dir->path() + "/OUTBOUND.HIS").c_str(), static_cast<off_t>(cut)), 0);
      ProgressBar bar(2, 2, 1, 0);
      status[threaded] = ExitStatusOf([&] {
        outcome[threaded].priced =
            PriceCallsOn(threaded ? PassThreads{3, 4} : PassThreads{}, &reader,
                         RateSource::kCarryOver, RecordFilter{}, &bar, &outcome[threaded].list);
      });
    }
    EXPECT_EQ(status[0], partial ? 100 : -1);
    EXPECT_EQ(status[1], status[0]);
    if (!partial) {
      ExpectSame(outcome[0], outcome[1]);
      EXPECT_EQ(outcome[1].priced.totals.recordsCounted, 37);
    }
  }
  Write(History(100, node));
  int reads = 0;
  // The third read of the history (the table is read too, through the same call) fails.
  TestOs().files.read = [&reads](int fd, void* data, std::size_t size) -> ssize_t {
    struct stat info {};
    if (fstat(fd, &info) == 0 && info.st_size == 100 * static_cast<off_t>(kHistoryRecordSize) &&
        ++reads == 3) {
      errno = EIO;
      return -1;
    }
    return ::read(fd, data, size);
  };
  HistoryReader reader;
  reader.OpenForPass(dir->path() + "/OUTBOUND.HIS", false);
  ProgressBar bar(2, 2, 1, 0);
  CallList list;
  EXPECT_EQ(ExitStatusOf([&] {
              PriceCallsOn(PassThreads{2, 10}, &reader, RateSource::kCarryOver, RecordFilter{},
                           &bar, &list);
            }),
            100);
  TestOs().files.read = nullptr;
  // The calls before the failed read were told in order, none after it.
  EXPECT_EQ(list.calls.size(), 20u);
}

TEST(PassThreadsTest, WorkersOnlyForALargeBatchPassOnTwoProcessorsOrMore) {
  const struct {
    RateSource source;
    std::int64_t records;
    int processors;
    int workers;
  } cases[] = {
      {RateSource::kCarryOver, 1000000, 1, 0}, {RateSource::kCarryOver, 1000000, 2, 1},
      {RateSource::kCarryOver, 1000000, 4, 3}, {RateSource::kCarryOver, 1000000, 64, 4},
      {RateSource::kCarryOver, 100, 8, 0},     {RateSource::kRegister, 1000000, 8, 0},
  };
  for (const auto& c : cases) {
    const PassThreads threads = PassThreadsFor(c.source, c.records, c.processors);
    EXPECT_EQ(threads.workers, c.workers) << c.records << " " << c.processors;
    if (threads.workers > 0) {
      EXPECT_GT(threads.partRecords, 0);
    }
  }
}

}  // namespace
