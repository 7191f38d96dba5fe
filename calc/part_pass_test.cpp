// The batch pass in parts gives what the pass on one thread gives, to the last bit: missing
// systems at the parts' edges, in whole parts and as the first record, node mode, periods,
// reduced-charge days, a history of one record or smaller than a part, a file cut short and
// a failed read.
#include "calc/part_pass.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <map>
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

/// What the pass on one thread tells of every record.
class CallList : public PassObserver {
 public:
  void Priced(const PricedCall& call) override {
    calls.push_back(call);
    records.push_back(*call.record);
  }
  std::vector<PricedCall> calls;
  std::vector<HistoryRecord> records;
};

/// kCalls: a row that shows every value of a priced call, its reals to the last bit.
class TestRows : public PartRowWriter, public PartRows {
 public:
  explicit TestRows(std::size_t room) {
    longestRow = 160;
    textRoom = room;
  }
  std::unique_ptr<PartRowWriter> NewWriter() override { return std::make_unique<TestRows>(0); }
  char* Write(const PricedCall& call, char* at) override {
    const HistoryRecord& r = *call.record;
    const int n =
        std::snprintf(at, longestRow, "%s %d-%d-%d %s%s%s %u %a %a\n", NodeKey(r).c_str(), r.year,
                      r.month, r.day, call.isCall ? "call" : "first",
                      call.missing ? " missing" : "", call.added.dayCall ? " day" : " night",
                      call.added.seconds, call.added.rate, call.added.charge);
    EXPECT_GT(n, 0);
    EXPECT_LT(static_cast<std::size_t>(n), longestRow);
    return at + n;
  }
};

/// Every record of every part as the sink was told of it.
class PartList : public PartSink {
 public:
  struct Told {
    std::int64_t index = 0;
    std::uint8_t flags = 0;
    double charge = 0;
    std::uint32_t seconds = 0;
    std::int32_t system = 0;
    std::int32_t sent = 0;
    std::int32_t received = 0;
    double rate = 0;
    HistoryRecord record;
  };
  explicit PartList(PartDetail detail) : detail_(detail) {}
  void Take(const PartCalls& part) override {
    if (detail_ == PartDetail::kCalls) TakeRows(part);
    EXPECT_EQ(part.first, next_);
    next_ = part.first + part.records;
    for (std::int64_t i = 0; i < part.records; ++i) {
      Told told;
      told.index = part.first + i;
      told.flags = part.flags[i];
      // The results of a record the filter does not count are not written.
      if ((told.flags & kPartCounted) == 0) {
        DecodeHistoryRecord(part.bytes + i * kHistoryRecordSize, &told.record);
        records.push_back(told);
        continue;
      }
      told.seconds = part.seconds[i];
      if (detail_ != PartDetail::kTotals) told.charge = part.charge[i];
      if (detail_ == PartDetail::kSystems) {
        told.system = part.system[i];
        EXPECT_LT(static_cast<std::size_t>(told.system + 1), part.systemSlots + 1);
      }
      if (detail_ == PartDetail::kDays) {
        told.sent = part.sent[i];
        told.received = part.received[i];
      }
      if (detail_ == PartDetail::kCalls) told.rate = part.rate[i];
      DecodeHistoryRecord(part.bytes + i * kHistoryRecordSize, &told.record);
      records.push_back(told);
    }
  }
  std::vector<Told> records;
  /// kCalls: the rows in file order, the workers' text with those left to the sink made
  /// around it.
  std::string rows;
  std::int64_t rowsLeft = 0;  ///< rows the workers' texts had no room for

 private:
  void TakeRows(const PartCalls& part) {
    EXPECT_LE(part.rowsFrom, part.rowsTo);
    EXPECT_LE(part.rowsTo, part.records);
    const auto make = [&](std::int64_t from, std::int64_t to) {
      TestRows writer(0);
      for (std::int64_t i = from; i < to; ++i) {
        if ((part.flags[i] & kPartCounted) == 0 || (part.flags[i] & kPartInPeriod) == 0) continue;
        HistoryRecord record;
        DecodeHistoryRecord(part.bytes + i * kHistoryRecordSize, &record);
        PricedCall call;
        call.record = &record;
        call.isCall = (part.flags[i] & kPartIsCall) != 0;
        call.missing = (part.flags[i] & kPartMissing) != 0;
        call.added.dayCall = (part.flags[i] & kPartDayCall) != 0;
        call.added.seconds = part.seconds[i];
        call.added.rate = part.rate[i];
        call.added.charge = part.charge[i];
        char row[160];
        rows.append(row, writer.Write(call, row));
      }
    };
    make(0, part.rowsFrom);
    rows.append(part.text, part.textSize);
    make(part.rowsTo, part.records);
    rowsLeft += part.records - part.rowsTo;
  }

 public:
 private:
  PartDetail detail_;
  std::int64_t next_ = 0;
};

/// What a pass leaves: its totals and the listed calls.
struct PassOutcome {
  PricedCalls priced;
  std::vector<std::string> unregistered;
  bool complete = true;
};

/// Nodes 1 to 9 of net 236 are in the table, 10 to 12 are not; rates whose sums round.
const std::vector<CostRecord> kTable = {
    Entry("One", "2:236/1.0", 0.13, 0.07),   Entry("Two", "2:236/2.0", 0.29, 0.11),
    Entry("Three", "2:236/3.0", 1.7, 0.3),   Entry("Four", "2:236/4.0", 0.1, 0.01),
    Entry("Five", "2:236/5.0", 2.35, 1.15),  Entry("Six", "2:236/6.0", 0.333, 0.17),
    Entry("Seven", "2:236/7.0", 0.7, 0.35),  Entry("Eight", "2:236/8.0", 0.9, 0.45),
    Entry("Nine", "2:236/9.0", 0.05, 0.025),
};

/// count calls from March 1998 on, a few a day at changing hours; node(i) picks each system.
template <typename Node>
std::vector<HistoryRecord> History(int count, Node node) {
  std::vector<HistoryRecord> calls;
  unsigned seed = 12345;
  for (int i = 0; i < count; ++i) {
    seed = seed * 1103515245u + 12345u;
    const int day = 1 + i / 7 % 28;
    const int month = 3 + i / 196;
    const int hour = static_cast<int>(seed >> 16) % 24;
    const auto seconds = static_cast<std::uint16_t>((seed >> 8) % 2000);
    calls.push_back(Call(day, month, 1998, hour, static_cast<int>(seed >> 4) % 60, 2, 236,
                         static_cast<std::uint16_t>(node(i)), seconds,
                         static_cast<std::int32_t>(seed % 100000), static_cast<std::int32_t>(i)));
  }
  return calls;
}

PartPass Pass(int workers, std::int64_t partRecords, PartDetail detail = PartDetail::kTotals) {
  PartPass pass;
  pass.workers = workers;
  pass.partRecords = partRecords;
  pass.detail = detail;
  return pass;
}

class PartPassTest : public ScreenTest {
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

  static void StartRun() {
    TheRunState() = RunState{};
    TheRunState().costTableComplete = true;
  }
  static void Finish(PassOutcome* outcome) {
    for (const auto& text : TheRunState().unregisteredCalls) {
      outcome->unregistered.emplace_back(text.View());
    }
    outcome->complete = TheRunState().costTableComplete;
  }

  PassOutcome OnOneThread(const RecordFilter& filter, CallList* list) {
    StartRun();
    PassOutcome outcome;
    HistoryReader reader;
    reader.OpenForPass(dir->path() + "/OUTBOUND.HIS");
    ProgressBar bar(2, 2, 1, 0);
    outcome.priced = PriceCalls(&reader, RateSource::kCarryOver, filter, &bar, list);
    Finish(&outcome);
    return outcome;
  }

  PassOutcome InParts(const PartPass& pass, const RecordFilter& filter, PartList* list) {
    StartRun();
    PassOutcome outcome;
    HistoryReader reader;
    reader.OpenForPass(dir->path() + "/OUTBOUND.HIS");
    ProgressBar bar(2, 2, 1, 0);
    EXPECT_TRUE(PriceCallsInParts(&reader, filter, &bar, pass, list, &outcome.priced));
    Finish(&outcome);
    return outcome;
  }
};

void ExpectSameTotals(const PassOutcome& one, const PassOutcome& parts, bool charges) {
  const CalcTotals& a = one.priced.totals;
  const CalcTotals& b = parts.priced.totals;
  EXPECT_EQ(a.callCount, b.callCount);
  EXPECT_EQ(a.mailDays, b.mailDays);
  EXPECT_EQ(a.daySeconds, b.daySeconds);
  EXPECT_EQ(a.nightSeconds, b.nightSeconds);
  EXPECT_EQ(a.totalSeconds, b.totalSeconds);
  EXPECT_EQ(a.sentTotal, b.sentTotal);
  EXPECT_EQ(a.receivedTotal, b.receivedTotal);
  if (charges) {
    // Exact equality of the reals: the charges must be added in the same order.
    EXPECT_EQ(a.dayCharge, b.dayCharge);
    EXPECT_EQ(a.nightCharge, b.nightCharge);
  }
  EXPECT_EQ(DateOrder(a.firstDate), DateOrder(b.firstDate));
  EXPECT_EQ(DateOrder(a.lastDate), DateOrder(b.lastDate));
  EXPECT_EQ(a.recordsCounted, b.recordsCounted);
  EXPECT_EQ(a.previousDay, b.previousDay);
  EXPECT_EQ(one.priced.reducedDayCalls, parts.priced.reducedDayCalls);
  EXPECT_EQ(one.priced.historyRecords, parts.priced.historyRecords);
  EXPECT_EQ(one.unregistered, parts.unregistered);
  EXPECT_EQ(one.complete, parts.complete);
}

/// The records the filter counts, as the sink was told of them, against the calls the pass
/// on one thread priced; positions in the index stand for one system each.
void ExpectSameCalls(const CallList& one, const PartList& parts, PartDetail detail,
                     const PartPass& pass) {
  std::vector<const PartList::Told*> counted;
  for (const PartList::Told& told : parts.records) {
    if ((told.flags & kPartCounted) != 0) counted.push_back(&told);
    const std::uint64_t date =
        DateOrder(Date{told.record.day, told.record.month, told.record.year});
    const bool inPeriod = date >= pass.periodFrom && date <= pass.periodTo;
    EXPECT_EQ((told.flags & kPartInPeriod) != 0, inPeriod) << told.index;
  }
  ASSERT_EQ(one.calls.size(), counted.size());
  std::map<std::int32_t, std::uint64_t> systemOf;
  std::map<std::uint64_t, std::int32_t> positionOf;
  for (std::size_t i = 0; i < one.calls.size(); ++i) {
    const PricedCall& x = one.calls[i];
    const PartList::Told& y = *counted[i];
    EXPECT_EQ(NodeKey(one.records[i]), NodeKey(y.record)) << i;
    EXPECT_EQ(x.isCall, (y.flags & kPartIsCall) != 0) << i;
    EXPECT_EQ(x.missing, (y.flags & kPartMissing) != 0) << i;
    EXPECT_EQ(x.added.dayCall, (y.flags & kPartDayCall) != 0) << i;
    EXPECT_EQ(x.added.seconds, y.seconds) << i;
    if (detail != PartDetail::kTotals) {
      EXPECT_EQ(x.added.charge, y.charge) << i;
    }
    if (detail == PartDetail::kSystems) {
      const std::uint64_t key = PackedNodeNumbers(NodeNumbersOf(y.record));
      EXPECT_EQ(y.system < 0, x.missing) << i;
      if (y.system >= 0) {
        EXPECT_EQ(systemOf.emplace(y.system, key).first->second, key) << i;
        EXPECT_EQ(positionOf.emplace(key, y.system).first->second, y.system) << i;
      }
    }
    if (detail == PartDetail::kDays) {
      EXPECT_EQ(y.sent, one.records[i].sentBytes) << i;
      EXPECT_EQ(y.received, one.records[i].receivedBytes) << i;
    }
    if (detail == PartDetail::kCalls) {
      EXPECT_EQ(x.added.rate, y.rate) << i;
    }
  }
  if (detail == PartDetail::kCalls) {
    // The rows of the period, as the pass on one thread would have them written.
    TestRows writer(0);
    std::string rows;
    for (std::size_t i = 0; i < one.calls.size(); ++i) {
      const HistoryRecord& r = one.records[i];
      const std::uint64_t date = DateOrder(Date{r.day, r.month, r.year});
      if (date < pass.periodFrom || date > pass.periodTo) continue;
      PricedCall call = one.calls[i];
      call.record = &r;
      char row[160];
      rows.append(row, writer.Write(call, row));
    }
    EXPECT_EQ(parts.rows, rows);
  }
  // A new date is marked at every part's first record and wherever the date changes.
  for (std::size_t i = 0; i < parts.records.size(); ++i) {
    const PartList::Told& told = parts.records[i];
    const bool partStart = told.index % pass.partRecords == 0;
    const bool changed = i == 0 || told.record.day != parts.records[i - 1].record.day ||
                         told.record.month != parts.records[i - 1].record.month;
    EXPECT_EQ((told.flags & kPartNewDate) != 0, partStart || changed) << told.index;
  }
}

// Every case against the pass on one thread, with parts of a few records so that missing
// systems fall on the parts' first records, fill whole parts and follow a reduced-charge
// day's call across an edge; each in the three details.
TEST_F(PartPassTest, PartsGiveThePassOnOneThreadToTheLastBit) {
  const auto everyFifthMissing = [](int i) { return i % 5 == 0 ? 10 + i % 3 : 1 + i % 9; };
  const auto runsOfMissing = [](int i) { return i % 40 < 17 ? 10 + i % 3 : 1 + i % 9; };
  const auto allFound = [](int i) { return 1 + i % 9; };
  const auto noneFound = [](int i) { return 10 + i % 3; };
  const auto node3Rare = [](int i) { return i % 13 == 0 ? 3 : 10 + i % 2; };
  const RecordFilter node3{true, true, NodeNumbers{2, 236, 3, 0}};
  const struct Case {
    const char* name;
    std::vector<HistoryRecord> calls;
    int workers;
    std::int64_t partRecords;
    RecordFilter filter;
    Date from;
    Date to;
  } cases[] = {
      {"missing at part starts", History(300, everyFifthMissing), 2, 5, {}, {}, {}},
      {"runs of missing longer than a part", History(300, runsOfMissing), 3, 7, {}, {}, {}},
      {"parts of one record", History(60, everyFifthMissing), 4, 1, {}, {}, {}},
      {"smaller than a part", History(50, runsOfMissing), 2, 64, {}, {}, {}},
      {"the last part short", History(301, everyFifthMissing), 1, 10, {}, {}, {}},
      {"all found", History(500, allFound), 3, 16, {}, {}, {}},
      {"none found", History(120, noneFound), 2, 8, {}, {}, {}},
      {"one record", History(1, allFound), 2, 4, {}, {}, {}},
      {"one record, missing", History(1, noneFound), 2, 4, {}, {}, {}},
      {"a period", History(600, everyFifthMissing), 3, 9, {}, {10, 3, 1998}, {5, 4, 1998}},
      {"node mode", History(400, node3Rare), 3, 6, node3, {}, {}},
      {"node mode, a node never called",
       History(90, allFound),
       2,
       6,
       {true, true, NodeNumbers{2, 236, 12, 0}},
       {},
       {}},
      {"node mode, no such node",
       History(90, allFound),
       2,
       6,
       {true, false, NodeNumbers{}},
       {},
       {}},
  };
  // kCalls with texts of room for every row, and with room for two or three rows a part.
  TestRows roomy(64 * 1024);
  TestRows tight(160 + 2 * 64);
  const struct Detail {
    PartDetail detail;
    TestRows* rows;
  } details[] = {{PartDetail::kTotals, nullptr},
                 {PartDetail::kSystems, nullptr},
                 {PartDetail::kDays, nullptr},
                 {PartDetail::kCalls, &roomy},
                 {PartDetail::kCalls, &tight}};
  for (const Case& c : cases) {
    for (const auto& [detail, rows] : details) {
      SCOPED_TRACE(std::string(c.name) + ", detail " + std::to_string(static_cast<int>(detail)) +
                   (rows == &tight ? ", tight" : ""));
      Write(c.calls);
      CallList one;
      const PassOutcome onOne = OnOneThread(c.filter, &one);
      PartPass pass = Pass(c.workers, c.partRecords, detail);
      pass.rows = rows;
      if (c.from.year != 0) pass.periodFrom = DateOrder(c.from);
      if (c.to.year != 0) pass.periodTo = DateOrder(c.to);
      PartList parts(detail);
      const PassOutcome inParts = InParts(pass, c.filter, &parts);
      ExpectSameTotals(onOne, inParts, detail == PartDetail::kTotals);
      ExpectSameCalls(one, parts, detail, pass);
      EXPECT_EQ(parts.records.size(), c.calls.size());
      // A tight text leaves rows to the sink in every part of more than a few records.
      const auto found = std::count_if(one.calls.begin(), one.calls.end(),
                                       [](const PricedCall& call) { return !call.missing; });
      if (rows == &tight && c.partRecords >= 5 && found > 10 && !c.filter.nodeMode) {
        EXPECT_GT(parts.rowsLeft, 0);
      }
    }
  }
}

// The cases above must exercise what the parts have to resolve in order: calls carried over
// a part's edge, reduced-charge calls and a first record whose system is missing.
TEST_F(PartPassTest, TheCasesCarryRatesOverPartEdges) {
  Write(History(300, [](int i) { return i % 5 == 0 ? 10 + i % 3 : 1 + i % 9; }));
  PartList parts(PartDetail::kDays);
  const PassOutcome outcome = InParts(Pass(2, 5, PartDetail::kDays), RecordFilter{}, &parts);
  ASSERT_EQ(parts.records.size(), 300u);
  EXPECT_NE(parts.records[0].flags & kPartMissing, 0);
  EXPECT_EQ(parts.records[0].flags & kPartIsCall, 0);
  EXPECT_EQ(parts.records[0].charge, 0);
  // Record 5 opens the second part: it is missing and takes the rates record 4 (node 5,
  // 2.35 by day and 1.15 by night) was billed, the reduced day's included.
  ASSERT_EQ(parts.records[4].record.node, 5);
  ASSERT_GE(parts.records[5].record.node, 10);
  EXPECT_NE(parts.records[5].flags & kPartMissing, 0);
  const bool day = (parts.records[5].flags & kPartDayCall) != 0;
  const double rate = day && !OnReducedDay(parts.records[4].record, kSaturday) ? 2.35 : 1.15;
  // The table holds its rates as 6-byte reals: near the decimal ones.
  EXPECT_NEAR(parts.records[5].charge, parts.records[5].seconds / 60.0 * rate, 1e-9);
  EXPECT_GT(parts.records[5].charge, 0);
  EXPECT_GT(outcome.priced.reducedDayCalls, 0);
  EXPECT_FALSE(outcome.complete);
  EXPECT_EQ(outcome.unregistered[1].substr(0, 2), "! ");
}

// Without DIALFEE.SET nothing is read and no table is made: the pass on one thread creates
// it at its first lookup. Without workers the pass is not shared out either.
TEST_F(PartPassTest, NoTableOrNoWorkersLeaveThePassToOneThread) {
  dir->Write("OUTBOUND.HIS", fixtures::HistoryBytes(History(40, [](int i) { return 1 + i % 9; })));
  for (const int workers : {2, 0}) {
    SCOPED_TRACE(workers);
    HistoryReader reader;
    reader.OpenForPass(dir->path() + "/OUTBOUND.HIS");
    ProgressBar bar(2, 2, 1, 0);
    PricedCalls priced;
    PartList parts(PartDetail::kTotals);
    EXPECT_FALSE(
        PriceCallsInParts(&reader, RecordFilter{}, &bar, Pass(workers, 4), &parts, &priced));
    EXPECT_TRUE(parts.records.empty());
    EXPECT_FALSE(dir->Exists("DIALFEE.SET"));
    // The reader is left at its first record.
    const std::uint8_t* first = reader.NextBytes();
    ASSERT_NE(first, nullptr);
    HistoryRecord record;
    DecodeHistoryRecord(first, &record);
    EXPECT_EQ(record.node, 1);
  }
}

// A history cut short after the open: a clean cut ends the pass there, a cut inside a record
// is read error 100, as on one thread; a failed read is read error 100 too, after the parts
// before it.
TEST_F(PartPassTest, AShortFileOrAFailedReadEndsAsOnOneThread) {
  const auto node = [](int i) { return 1 + i % 12; };
  for (const bool partial : {false, true}) {
    SCOPED_TRACE(partial ? "cut inside a record" : "cut between records");
    const std::size_t cut = 37 * kHistoryRecordSize + (partial ? 50 : 0);
    int status[2] = {0, 0};
    PassOutcome outcome[2];
    CallList one;
    PartList parts(PartDetail::kSystems);
    for (int inParts = 0; inParts < 2; ++inParts) {
      Write(History(100, node));
      StartRun();
      HistoryReader reader;
      reader.OpenForPass(dir->path() + "/OUTBOUND.HIS");
      ASSERT_EQ(truncate((dir->path() + "/OUTBOUND.HIS").c_str(), static_cast<off_t>(cut)), 0);
      ProgressBar bar(2, 2, 1, 0);
      status[inParts] = ExitStatusOf([&] {
        if (inParts == 0) {
          outcome[0].priced =
              PriceCalls(&reader, RateSource::kCarryOver, RecordFilter{}, &bar, &one);
        } else {
          EXPECT_TRUE(PriceCallsInParts(&reader, RecordFilter{}, &bar,
                                        Pass(3, 4, PartDetail::kSystems), &parts,
                                        &outcome[1].priced));
        }
      });
      Finish(&outcome[inParts]);
    }
    EXPECT_EQ(status[0], partial ? 100 : -1);
    EXPECT_EQ(status[1], status[0]);
    if (!partial) {
      ExpectSameTotals(outcome[0], outcome[1], false);
      ExpectSameCalls(one, parts, PartDetail::kSystems, Pass(3, 4, PartDetail::kSystems));
      EXPECT_EQ(outcome[1].priced.totals.recordsCounted, 37);
    }
  }
  Write(History(100, node));
  // The read of the third part fails.
  TestOs().files.readAt = [](int fd, void* data, std::size_t size, off_t offset) -> ssize_t {
    if (offset == 20 * static_cast<off_t>(kHistoryRecordSize)) {
      errno = EIO;
      return -1;
    }
    return ::pread(fd, data, size, offset);
  };
  HistoryReader reader;
  reader.OpenForPass(dir->path() + "/OUTBOUND.HIS", false);
  ProgressBar bar(2, 2, 1, 0);
  PartList parts(PartDetail::kTotals);
  PricedCalls priced;
  EXPECT_EQ(ExitStatusOf([&] {
              PriceCallsInParts(&reader, RecordFilter{}, &bar, Pass(2, 10), &parts, &priced);
            }),
            100);
  TestOs().files.readAt = nullptr;
  // The parts before the failed read were told in order, none after it.
  EXPECT_EQ(parts.records.size(), 20u);
}

/// Every counted record's charge as a sink of kDays told it, in file order.
std::vector<double> ChargesOf(const PartList& parts) {
  std::vector<double> charges;
  for (const PartList::Told& told : parts.records) {
    if ((told.flags & kPartCounted) != 0) charges.push_back(told.charge);
  }
  return charges;
}

// Calculate's pass in parts against its pass on one thread: the first call of a system the
// table lacks brings up the registration prompt, in record order, once per system however
// many parts it is missing in; its later calls are priced with the rates entered. Systems are
// first missing in the first record, at a part's last and next part's first record, in runs
// longer than a part, on the reduced-charge day; a table that fills its index up to its limit
// grows it at the second registration, while the workers still price against the table as it
// was.
TEST_F(PartPassTest, RegisteringPassInPartsIsThePassOnOneThread) {
  const auto firstMissing = [](int i) { return i == 0 || i % 11 == 0 ? 10 + i % 3 : 1 + i % 9; };
  const auto atTheEdge = [](int i) {
    if (i < 9) return 1 + i % 9;
    if (i == 9) return 11;
    if (i == 10) return 12;
    return i % 6 == 0 ? 11 + i % 2 : 1 + i % 9;
  };
  const auto runsOfMissing = [](int i) { return i % 40 < 17 ? 10 + i % 3 : 1 + i % 9; };
  const auto saturdaysOnly = [](int i) {
    // 7 March 1998 is a Saturday: records 42 to 48 fall on it.
    return i >= 42 && i < 49 ? 10 + i % 3 : 1 + i % 9;
  };
  const auto allFound = [](int i) { return 1 + i % 9; };
  std::vector<CostRecord> fifteen;
  for (int node = 1; node <= 15; ++node) {
    fifteen.push_back(
        Entry("Known", ("2:236/" + std::to_string(node + 20) + ".0").c_str(), 0.1 * node, 0.03));
  }
  for (int node = 1; node <= 9; ++node)
    fifteen[static_cast<std::size_t>(node - 1)] = kTable[node - 1];
  const struct Case {
    const char* name;
    std::vector<HistoryRecord> calls;
    std::vector<CostRecord> table;
    int workers;
    std::int64_t partRecords;
    int prompts;
    PartDetail detail;
  } cases[] = {
      {"the first record missing", History(300, firstMissing), kTable, 2, 5, 3,
       PartDetail::kTotals},
      {"missing at a part's edge", History(200, atTheEdge), kTable, 3, 10, 2, PartDetail::kTotals},
      {"runs longer than a part", History(300, runsOfMissing), kTable, 3, 7, 3,
       PartDetail::kTotals},
      {"on the reduced day", History(120, saturdaysOnly), kTable, 2, 4, 3, PartDetail::kTotals},
      {"charges per record", History(300, firstMissing), kTable, 2, 5, 3, PartDetail::kDays},
      {"the index grows", History(400, firstMissing), fifteen, 3, 5, 3, PartDetail::kTotals},
      {"one record, missing", History(1, [](int) { return 10; }), kTable, 2, 4, 1,
       PartDetail::kTotals},
      {"none missing", History(100, allFound), kTable, 2, 8, 0, PartDetail::kTotals},
  };
  // The rates entered at the prompts, in the order they come up: day, then night.
  const char* const rates[][2] = {{"1.5", "0.6"}, {"0.25", "0.125"}, {"3.1", "0.9"}};
  for (const Case& c : cases) {
    for (const PartDetail detail : {c.detail}) {
      SCOPED_TRACE(c.name);
      std::string tables[2];
      PassOutcome outcome[2];
      CallList one;
      PartList parts(detail);
      for (int inParts = 0; inParts < 2; ++inParts) {
        dir->Write("DIALFEE.SET", fixtures::CostTableBytes(c.table, TableCreator::kBatch));
        dir->Write("OUTBOUND.HIS", fixtures::HistoryBytes(c.calls));
        for (int prompt = 0; prompt < c.prompts; ++prompt) {
          for (const char* rate : rates[prompt]) {
            Keys(rate);
            Keys("\r");
          }
        }
        StartRun();
        HistoryReader reader;
        reader.OpenForPass(dir->path() + "/OUTBOUND.HIS");
        ProgressBar bar(2, 2, 1, 0);
        if (inParts == 0) {
          outcome[0].priced =
              PriceCalls(&reader, RateSource::kRegister, RecordFilter{}, &bar, &one);
        } else {
          PartPass pass = Pass(c.workers, c.partRecords, detail);
          pass.source = RateSource::kRegister;
          ASSERT_TRUE(
              PriceCallsInParts(&reader, RecordFilter{}, &bar, pass, &parts, &outcome[1].priced));
        }
        Finish(&outcome[inParts]);
        tables[inParts] = dir->Read("DIALFEE.SET");
      }
      // One prompt per system, in the same order, with the same rates stored.
      EXPECT_EQ(tables[0].size(), (c.table.size() + 1 + c.prompts) * kCostRecordSize);
      EXPECT_EQ(tables[1], tables[0]);
      // The pass leaves a detail's charges to its sink.
      ExpectSameTotals(outcome[0], outcome[1], detail == PartDetail::kTotals);
      // Calculate lists no call: it registers them.
      EXPECT_TRUE(outcome[1].complete);
      EXPECT_EQ(parts.records.size(), c.calls.size());
      if (detail == PartDetail::kDays) {
        std::vector<double> charges;
        for (const PricedCall& call : one.calls) charges.push_back(call.added.charge);
        EXPECT_EQ(ChargesOf(parts), charges);
      }
    }
  }
}

TEST(PartPassForTest, WorkersOnlyForALargeHistoryOnTwoProcessorsOrMore) {
  const struct {
    std::int64_t records;
    int processors;
    int workers;
  } cases[] = {
      {1000000, 1, 0}, {1000000, 2, 1}, {1000000, 4, 3}, {1000000, 64, 6}, {100, 8, 0},
  };
  for (const auto& c : cases) {
    const PartPass pass = PartPassFor(c.records, c.processors);
    EXPECT_EQ(pass.workers, c.workers) << c.records << " " << c.processors;
    if (pass.workers > 0) {
      EXPECT_GT(pass.partRecords, 0);
    }
  }
}

}  // namespace
