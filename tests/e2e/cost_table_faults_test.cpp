// DIALFEE.SET under a full disk (a file-size limit with SIGXFSZ ignored): a registration that
// cannot be appended leaves the table as it was, a table that cannot be created is not
// there at all, and the next run works with what is on disk.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/e2e/reliability_support.h"
#include "tests/support/record_fixtures.h"

namespace {

using fixtures::Call;
using fixtures::ConfigText;
using fixtures::CostTableBytes;
using fixtures::HistoryBytes;
using fixtures::LogLine;
using fixtures::System;
using reliability::Launch;
using reliability::RunToEnd;

class CostTableFaultTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder.Write("DIALFEE.CFG", ConfigText());
    // The second call is to a system the table does not know yet.
    folder.Write("OUTBOUND.HIS", HistoryBytes({Call(5, 3, 1998, 12, 0, 2, 236, 100, 50),
                                               Call(5, 3, 1998, 13, 0, 2, 999, 1, 50)}));
    folder.Write("FD.LOG", LogLine("CONNECT 28800/ARQ") + LogLine("BUSY"));
  }
  Launch Switch(const std::string& word, rlim_t fileSizeLimit = RLIM_INFINITY) const {
    Launch launch;
    launch.folder = folder.path();
    launch.args = {word};
    launch.fileSizeLimit = fileSizeLimit;
    return launch;
  }
  std::vector<std::string> Names() const { return reliability::Names(folder.path()); }
  E2eFolder folder;
};

TEST_F(CostTableFaultTest, ARegistrationThatCannotBeWrittenLeavesTheTableAsItWas) {
  const std::string table = CostTableBytes({System("2:236/100.0", 2.00, 1.00)});
  folder.Write("DIALFEE.SET", table);
  // Room for 30 bytes of the new 74-byte record, then the disk is full.
  for (const rlim_t room : {rlim_t{0}, rlim_t{30}, rlim_t{73}}) {
    SCOPED_TRACE(room);
    Launch calc = Switch("CALC", table.size() + room);
    calc.input = "2\r\r";  // day rate 2, night rate as offered
    const RunResult r = RunToEnd(calc);
    EXPECT_EQ(r.status, 101) << r.err;
    EXPECT_NE(r.err.find("Runtime error 101\n"), std::string::npos) << r.err;
    EXPECT_EQ(folder.Read("DIALFEE.SET"), table);
    // The table's lock, empty, is all the registration leaves beside the inputs.
    EXPECT_EQ(Names(), (std::vector<std::string>{".dialfee-table-lock", "DIALFEE.CFG",
                                                 "DIALFEE.SET", "FD.LOG", "OUTBOUND.HIS"}));
  }
  // The table still reads: the report lists the unknown system.
  const RunResult report = RunToEnd(Switch("NOSCREEN"));
  EXPECT_EQ(report.status, 0) << report.err;
  EXPECT_NE(folder.Read("FDRESULT.TXT").find("2:999/1.0"), std::string::npos);
  // With room the registration is appended whole.
  Launch calc = Switch("CALC");
  calc.input = "2\r\r";
  RunToEnd(calc);
  EXPECT_EQ(folder.Read("DIALFEE.SET").size(), table.size() + kCostRecordSize);
  EXPECT_EQ(folder.Read("DIALFEE.SET").substr(0, table.size()), table);
}

TEST_F(CostTableFaultTest, ATableThatCannotBeCreatedWholeIsNotCreated) {
  struct Case {
    const char* word;
    TableCreator creator;
  };
  for (const Case& c :
       {Case{"NOSCREEN", TableCreator::kBatch}, Case{"CALC", TableCreator::kInteractive}}) {
    for (const rlim_t room : {rlim_t{0}, rlim_t{30}, rlim_t{73}}) {
      SCOPED_TRACE(std::string(c.word) + " " + std::to_string(room));
      Launch launch = Switch(c.word, room);
      launch.input = "2\r\r";
      const RunResult r = RunToEnd(launch);
      EXPECT_EQ(r.status, 101) << r.err;
      EXPECT_NE(r.err.find("Runtime error 101\n"), std::string::npos) << r.err;
      EXPECT_EQ(Names(), (std::vector<std::string>{".dialfee-table-lock", "DIALFEE.CFG", "FD.LOG",
                                                   "OUTBOUND.HIS"}));
    }
    // With room the table is created with its header, and the run goes on.
    Launch launch = Switch(c.word);
    launch.input = "2\r\r";
    const RunResult r = RunToEnd(launch);
    EXPECT_EQ(r.status, c.creator == TableCreator::kBatch ? 0 : 1) << r.err;
    EXPECT_EQ(folder.Read("DIALFEE.SET").substr(0, kCostRecordSize), CostTableBytes({}, c.creator));
    unlink((folder.path() + "/DIALFEE.SET").c_str());
    unlink((folder.path() + "/FDRESULT.TXT").c_str());
  }
}

}  // namespace
