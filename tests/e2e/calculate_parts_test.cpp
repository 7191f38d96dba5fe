// dialfee CALC over a history large enough to be priced in parts on worker threads: the
// prompts, the pages, the table and FDRESULT.TXT are those of the run bound to one processor.
#include <gtest/gtest.h>
#include <sched.h>

#include <cstdint>
#include <string>
#include <vector>

#include "costtable/cost_table.h"
#include "tests/e2e/e2e_support.h"
#include "tests/support/record_fixtures.h"
#include "tests/support/test_support.h"

namespace {

// 400,000 calls to two systems in the table and three it lacks: the first record's, one
// first met at a part's last record and one at the next part's first, each called again in
// later parts; Saturdays are the reduced-charge day. Where the run may use five processors
// or more the pass goes in parts; bound to one processor it stays on one thread. The rates
// are typed at the three prompts, then F2 writes FDRESULT.TXT and Esc leaves.
TEST(CalculatePartsTest, ThePassInPartsGivesTheOutputsOfThePassOnOneThread) {
  std::vector<HistoryRecord> calls;
  calls.reserve(400000);
  for (int i = 0; i < 400000; ++i) {
    auto node = static_cast<std::uint16_t>(1 + i % 2);
    if (i == 0 || i == 2047 || i == 2048 || i % 997 == 0) {
      node = static_cast<std::uint16_t>(5 + i % 3);
    }
    calls.push_back(fixtures::Call(1 + i / 16000 % 28, 3, 1998, i % 24, i % 60, 2, 236, node,
                                   static_cast<std::uint16_t>(30 + i % 700)));
  }
  ASSERT_EQ(calls[2047].node, 6);
  ASSERT_EQ(calls[2048].node, 7);
  const std::string history = fixtures::HistoryBytes(calls);
  const std::string table = fixtures::CostTableBytes(
      {fixtures::System("2:236/1.0", 0.37, 0.11), fixtures::System("2:236/2.0", 1.13, 0.29)},
      TableCreator::kInteractive);
  fixtures::ConfigValues values;
  values.reducedDay = "5";
  const std::string input = std::string("1.5\r0.6\r0.25\r0.125\r3.1\r0.9\r") + "x" + "\x1bOQ" +
                            "x" + "\x1b";  // the rates, the notice, F2, Esc

  RunResult runs[2];
  std::string tables[2];
  std::string results[2];
  for (int inParts = 0; inParts < 2; ++inParts) {
    E2eFolder folder;
    folder.Write("DIALFEE.CFG", fixtures::ConfigText(values));
    folder.Write("DIALFEE.SET", table);
    folder.Write("OUTBOUND.HIS", history);
    folder.Write("FD.LOG", fixtures::LogLine("CONNECT 28800/ARQ") + fixtures::LogLine("BUSY"));
    RunOptions options;
    options.folder = folder.path();
    options.args = {"CALC"};
    options.fakeTime = "1998-04-01 10:00:00";
    options.input = input;
    if (inParts == 0) {
      OnOneProcessor([&] { runs[0] = RunDialfee(options); });
    } else {
      runs[1] = RunDialfee(options);
    }
    EXPECT_EQ(runs[inParts].status, 0) << runs[inParts].err;
    tables[inParts] = folder.Read("DIALFEE.SET");
    results[inParts] = folder.Read("FDRESULT.TXT");
  }
  // Three prompts, answered with the rates typed (stored as 6-byte reals), in record order.
  ASSERT_EQ(tables[0].size(), table.size() + 3 * kCostRecordSize);
  const auto added = [&](int n) {
    CostRecord record;
    DecodeCostRecord(reinterpret_cast<const std::uint8_t*>(tables[0].data()) + table.size() +
                         n * kCostRecordSize,
                     &record);
    return record;
  };
  EXPECT_EQ(added(0).nodeKey, "2:236/5.0");
  EXPECT_NEAR(added(0).dayRate, 1.5, 1e-9);
  EXPECT_NEAR(added(0).nightRate, 0.6, 1e-9);
  EXPECT_EQ(added(1).nodeKey, "2:236/6.0");
  EXPECT_EQ(added(2).nodeKey, "2:236/7.0");
  EXPECT_NEAR(added(2).dayRate, 3.1, 1e-9);
  EXPECT_FALSE(results[0].empty());
  EXPECT_EQ(tables[1], tables[0]);
  EXPECT_EQ(results[1], results[0]);
  EXPECT_EQ(runs[1].out, runs[0].out);
  EXPECT_EQ(runs[1].err, runs[0].err);
}

}  // namespace
