// Writes of dialfee cut short, checked on disk afterwards: the tariff editor's save under a
// full disk and under SIGTERM, and the temporaries that kill -9 leaves removed by a later run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/reliability_support.h"
#include "tests/support/record_fixtures.h"

namespace {

using fixtures::Call;
using fixtures::CostTableBytes;
using fixtures::HistoryBytes;
using fixtures::LogLine;
using fixtures::System;
using reliability::Child;
using reliability::Launch;
using reliability::Names;
using reliability::RunToEnd;

/// F4 in the main menu, the first system, F4 to edit, the name and rates as they are, save.
const std::string kSaveFirstSystem = std::string("\x1bOS") + "\x1b[A" + "\x1bOS" + "\r\r\r" + "y";

/// A table of systems 2:1/1.0 onwards: records * 74 bytes.
std::string LargeTable(int records) {
  std::string table = CostTableBytes({});
  CostRecord record = System("2:1/1.0", 1.5, 0.75);
  for (int n = 1; n <= records; ++n) {
    record.nodeKey = "2:" + std::to_string(n / 60000 + 1) + "/" + std::to_string(n % 60000) + ".0";
    table += fixtures::CostRecordBytes(record);
  }
  return table;
}

/// Whether the process holds a file open whose path ends in suffix, at this moment.
bool HoldsOpen(pid_t pid, const std::string& suffix) {
  std::error_code gone;
  for (const auto& entry :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", gone)) {
    std::error_code closed;
    const std::string target = std::filesystem::read_symlink(entry.path(), closed).string();
    if (target.ends_with(suffix)) return true;
  }
  return false;
}

class EditorSaveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder.Write("DIALFEE.CFG", fixtures::ConfigText({}));
    folder.Write("OUTBOUND.HIS", HistoryBytes({Call(5, 3, 1998, 12, 0, 2, 1, 1, 50)}));
    folder.Write("FD.LOG", LogLine("CONNECT 28800/ARQ"));
  }
  Launch Editor() const {
    Launch launch;
    launch.folder = folder.path();
    launch.input = kSaveFirstSystem;
    return launch;
  }
  /// The inputs and the table's lock, empty, that every save leaves.
  std::vector<std::string> Inputs() const {
    return {".dialfee-table-lock", "DIALFEE.CFG", "DIALFEE.SET", "FD.LOG", "OUTBOUND.HIS"};
  }
  E2eFolder folder;
};

// A full disk during the save ended with status 101 and left an empty dialfee.$$$.
TEST_F(EditorSaveTest, AFullDiskDuringTheSaveLeavesTheTableAndNoCopy) {
  const std::string table = LargeTable(20000);  // 1.5 MB
  folder.Write("DIALFEE.SET", table);
  Launch launch = Editor();
  launch.fileSizeLimit = 100000;
  const RunResult r = RunToEnd(launch);
  EXPECT_EQ(r.status, 101) << r.err;
  EXPECT_NE(r.err.find("/dialfee.$$$: cannot be written: File too large\nRuntime error 101\n"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(folder.Read("DIALFEE.SET"), table);
  EXPECT_EQ(Names(folder.path()), Inputs());
}

// SIGTERM while the copy is written left it behind, up to the whole table. The run is
// stopped while it holds the copy open, so the signal comes in the middle of the save
// whatever the speed of the machine.
TEST_F(EditorSaveTest, SigtermDuringTheSaveLeavesTheTableAndNoCopy) {
  const std::string table = LargeTable(300000);  // 22 MB
  folder.Write("DIALFEE.SET", table);
  bool signalled = false;
  for (int attempt = 0; attempt < 5 && !signalled; ++attempt) {
    Launch launch = Editor();
    launch.keepInputOpen = true;
    Child run(launch);
    run.Write(launch.input);
    ASSERT_TRUE(run.WaitForOpenFile("/dialfee.$$$"));
    run.Signal(SIGSTOP);
    // A save that finished before the stop is tried again: the signal must find it under way.
    signalled = HoldsOpen(run.pid(), "/dialfee.$$$");
    if (signalled) run.Signal(SIGTERM);
    run.Signal(SIGCONT);
    if (!signalled) continue;
    const RunResult r = run.Wait();
    EXPECT_EQ(r.status, 128 + SIGTERM) << r.err;
    EXPECT_EQ(folder.Read("DIALFEE.SET"), table);
    EXPECT_EQ(Names(folder.path()), Inputs());
  }
  EXPECT_TRUE(signalled) << "every save was over before the stop";
}

/// A rates file of rows new systems 2:1/1.0 onwards, for --load-rates.
std::string RatesCsv(int rows) {
  std::string csv = "address,system,day_rate,night_rate\r\n";
  for (int n = 1; n <= rows; ++n) {
    csv += "2:" + std::to_string(n / 60000 + 1) + "/" + std::to_string(n % 60000) +
           ".0,Imported,1.5,0.75\r\n";
  }
  return csv;
}

// The import had no signal handlers: SIGTERM while it wrote the new table ended it by the
// signal and left dialfee.$$$ behind, up to the whole table. The run is stopped while it
// holds the copy open, so the signal comes in the middle of the rewrite; an import that
// finished first is tried again with a file twice as long.
TEST(LoadRatesSignalTest, SigtermDuringTheImportLeavesTheTableAndNoCopy) {
  E2eFolder folder;
  const std::string table = LargeTable(1000);
  folder.Write("DIALFEE.SET", table);
  bool signalled = false;
  for (int rows = 200000; rows <= 3200000 && !signalled; rows *= 2) {
    folder.Write("rates.csv", RatesCsv(rows));
    Launch launch;
    launch.folder = folder.path();
    launch.args = {"--load-rates", "rates.csv"};
    Child run(launch);
    signalled =
        run.WaitForOpenFile("/dialfee.$$$") && run.Stop() && HoldsOpen(run.pid(), "/dialfee.$$$");
    if (signalled) run.Signal(SIGTERM);
    run.Signal(SIGCONT);
    const RunResult r = run.Wait();
    if (!signalled) {
      // Over before the stop: the import took, and the next try starts from the same table.
      ASSERT_EQ(r.status, 0) << r.err;
      folder.Write("DIALFEE.SET", table);
      continue;
    }
    EXPECT_EQ(r.status, 128 + SIGTERM) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(folder.Read("DIALFEE.SET"), table);
    // The table's lock is the one file a change leaves beside its inputs.
    EXPECT_EQ(Names(folder.path()),
              (std::vector<std::string>{".dialfee-table-lock", "DIALFEE.SET", "rates.csv"}));
  }
  EXPECT_TRUE(signalled) << "every import was over before the stop";
}

// kill -9 between the naming of a complete temporary and its rename leaves it behind, in
// the program's folder and (where the folder has no unnamed files) in the netmail folder.
// The next run that writes into a folder removes those of its own names more than 10
// minutes old; a run that writes nothing there leaves them.
TEST(LeftoverTest, TheNextRunWritingIntoAFolderRemovesOldLeftovers) {
  if (!HaveProgram("faketime")) GTEST_SKIP() << "faketime is not installed";
  E2eFolder folder;
  folder.Write("DIALFEE.CFG", fixtures::ConfigText({.autoMail = "YES"}));
  folder.Write("DIALFEE.SET", CostTableBytes({System("2:236/100.0", 2.00, 1.00)}));
  folder.Write("OUTBOUND.HIS", HistoryBytes({Call(5, 3, 1998, 12, 0, 2, 236, 100, 50),
                                             Call(5, 3, 1998, 13, 0, 2, 236, 100, 50)}));
  folder.Write("FD.LOG", LogLine("CONNECT 28800/ARQ"));
  const std::vector<std::string> old = {".FDRESULT.TXT.ab12CD", ".DIALFEE.CFG.Xy9z00",
                                        ".DIALFEE.CW.q1w2e3",   ".DIALFEE.DTO.AAAAAA",
                                        ".DIALFEE.SET.zz00zz",  ".fdresult.txt.lower1"};
  const std::vector<std::string> stay = {".FDRESULT.TXT.fresh1", ".OTHER.TXT.abcdef"};
  for (const std::string& name : old) folder.Write(name, "a complete copy");
  for (const std::string& name : stay) folder.Write(name, "a complete copy");
  folder.Write("NETMAIL/.dialfee-AbC123.tmp", "a complete message");
  folder.Write("NETMAIL/.dialfee-fresh1.tmp", "a message being written");
  for (const std::string& name : old) AgeFile(folder.path() + "/" + name, 11 * 60);
  AgeFile(folder.path() + "/.OTHER.TXT.abcdef", 11 * 60);
  AgeFile(folder.path() + "/.FDRESULT.TXT.fresh1", 60);
  AgeFile(folder.path() + "/NETMAIL/.dialfee-AbC123.tmp", 11 * 60);

  const std::vector<std::string> before = Names(folder.path());
  const RunResult mailed = RunDialfeeAt(folder, "PUTMAIL", "1998-03-05 07:04:09");
  ASSERT_EQ(mailed.status, 0) << mailed.err;
  EXPECT_EQ(Names(folder.path() + "/NETMAIL"),
            (std::vector<std::string>{".dialfee-fresh1.tmp", ".dialfee-msgid", "2.msg"}));
  EXPECT_EQ(Names(folder.path()), before);  // PUTMAIL wrote nothing here

  const RunResult written = RunDialfeeAt(folder, "NOSCREEN", "1998-03-05 07:04:09");
  ASSERT_EQ(written.status, 0) << written.err;
  std::vector<std::string> expected = {"DIALFEE.CFG",  "DIALFEE.SET", "FD.LOG",
                                       "FDRESULT.TXT", "NETMAIL",     "OUTBOUND.HIS"};
  expected.insert(expected.end(), stay.begin(), stay.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Names(folder.path()), expected);
}

}  // namespace
