// Changes of DIALFEE.SET by runs at the same time: two imports, an editor's save and an
// import, a registration and a run that registered the system meanwhile. The test holds the
// table's lock itself while the runs start, so that they meet at the lock whatever the speed
// of the machine, and releases it once every run waits for it. A link at DIALFEE.SET stays
// through every kind of change, and the table's lock lies beside its target.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "costtable/cost_table.h"
#include "tests/e2e/reliability_support.h"
#include "tests/support/record_fixtures.h"

namespace {

using fixtures::Call;
using fixtures::ConfigText;
using fixtures::CostTableBytes;
using fixtures::HistoryBytes;
using fixtures::LogLine;
using fixtures::System;
using reliability::Child;
using reliability::Launch;

const char kLockName[] = ".dialfee-table-lock";

/// The CSV of systems first .. first + count - 1 (2:zone/node.0 spread as the keys allow),
/// every one at day rate day and night rate day / 2.
std::string RatesCsv(int first, int count, double day) {
  std::string text = "address,day_rate,night_rate\n";
  for (int n = first; n < first + count; ++n) {
    text += "2:" + std::to_string(n / 60000 + 1) + "/" + std::to_string(n % 60000) + "," +
            std::to_string(day) + "," + std::to_string(day / 2) + "\n";
  }
  return text;
}

// An import's standard output: one line per record changed or added, then the counts. The
// counts line, after checking that the list before it is as long as the counts say.
std::string CountsLine(const std::string& out) {
  const std::size_t lines = static_cast<std::size_t>(std::count(out.begin(), out.end(), '\n'));
  if (lines == 0) return out;
  const std::size_t start = out.rfind('\n', out.size() - 2);
  const std::string counts = start == std::string::npos ? out : out.substr(start + 1);
  int changed = -1;
  int added = -1;
  if (std::sscanf(counts.c_str(), "DIALFEE.SET: %d changed, %d added", &changed, &added) != 2 ||
      lines - 1 != static_cast<std::size_t>(changed + added)) {
    return "list of " + std::to_string(lines - 1) + " lines before " + counts;
  }
  return counts;
}

std::string KeyOf(int n) {
  return "2:" + std::to_string(n / 60000 + 1) + "/" + std::to_string(n % 60000) + ".0";
}

/// The table's records after the header, decoded; fails the test on a torn table or a key
/// held twice.
std::map<std::string, double> DayRates(const std::string& table) {
  std::map<std::string, double> rates;
  EXPECT_EQ(table.size() % kCostRecordSize, 0u) << "a whole number of records";
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(table.data());
  for (std::size_t at = kCostRecordSize; at + kCostRecordSize <= table.size();
       at += kCostRecordSize) {
    CostRecord record;
    DecodeCostRecord(bytes + at, &record);
    EXPECT_TRUE(rates.emplace(record.nodeKey.Str(), record.dayRate).second)
        << record.nodeKey.Str() << " twice";
  }
  return rates;
}

/// An exclusive hold on a lock file from the test, released by Release or the end.
class TestLock {
 public:
  explicit TestLock(const std::string& path) {
    fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    EXPECT_GE(fd_, 0) << path;
    EXPECT_EQ(flock(fd_, LOCK_EX), 0);
  }
  ~TestLock() { Release(); }
  void Release() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

class TableLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder.Write("DIALFEE.CFG", ConfigText());
    folder.Write("OUTBOUND.HIS", HistoryBytes({Call(5, 3, 1998, 12, 0, 2, 236, 100, 50),
                                               Call(5, 3, 1998, 13, 0, 2, 999, 1, 50)}));
    folder.Write("FD.LOG", LogLine("CONNECT 28800/ARQ") + LogLine("BUSY"));
  }
  Launch Load(const std::string& csv) const {
    Launch launch;
    launch.folder = folder.path();
    launch.args = {"--load-rates", csv};
    return launch;
  }
  std::string LockPath() const { return folder.path() + "/" + kLockName; }
  E2eFolder folder;
};

// Two imports at once ended with every address twice, or with one run's "cannot be renamed"
// and Runtime error 2. Held apart by the lock, the table is one import applied after the
// other: A covers systems 0 .. n-1, B n/2 .. 3n/2-1, so every address shows which came last.
TEST_F(TableLockTest, TwoImportsAtOnceAreAppliedOneAfterTheOther) {
  constexpr int kRows = 300000;
  folder.Write("a.csv", RatesCsv(0, kRows, 1.5));
  folder.Write("b.csv", RatesCsv(kRows / 2, kRows, 2.5));
  const std::string added = std::to_string(kRows);
  const std::string half = std::to_string(kRows / 2);
  for (int pair = 0; pair < 3; ++pair) {
    SCOPED_TRACE(pair);
    std::filesystem::remove(folder.path() + "/DIALFEE.SET");
    TestLock held(LockPath());
    Child a(Load("a.csv"));
    Child b(Load("b.csv"));
    ASSERT_TRUE(a.WaitForOpenFile(std::string("/") + kLockName));
    ASSERT_TRUE(b.WaitForOpenFile(std::string("/") + kLockName));
    held.Release();
    const RunResult ra = a.Wait();
    const RunResult rb = b.Wait();
    const std::map<std::string, double> rates = DayRates(folder.Read("DIALFEE.SET"));
    const std::string busy = " in use by another run for 5 s; nothing changed\n";
    const std::string first = "DIALFEE.SET: 0 changed, " + added + " added, 0 unchanged\n";
    const std::string second =
        "DIALFEE.SET: " + half + " changed, " + half + " added, 0 unchanged\n";
    if (ra.status == 1 || rb.status == 1) {
      // A machine so busy that the first import outlasted the other's wait: the other
      // changed nothing and said so.
      const RunResult& refused = ra.status == 1 ? ra : rb;
      const RunResult& done = ra.status == 1 ? rb : ra;
      EXPECT_NE(refused.err.find(busy), std::string::npos) << refused.err;
      EXPECT_EQ(refused.out, "");
      EXPECT_EQ(done.status, 0) << done.err;
      EXPECT_EQ(CountsLine(done.out), first);
      EXPECT_EQ(rates.size(), static_cast<std::size_t>(kRows));
      continue;
    }
    EXPECT_EQ(ra.status, 0) << ra.err;
    EXPECT_EQ(rb.status, 0) << rb.err;
    EXPECT_EQ(ra.err + rb.err, "");
    ASSERT_EQ(rates.size(), static_cast<std::size_t>(kRows + kRows / 2));
    const bool aLast = CountsLine(ra.out) == second;
    EXPECT_EQ(CountsLine(aLast ? rb.out : ra.out), first);
    EXPECT_EQ(CountsLine(aLast ? ra.out : rb.out), second);
    for (int n = 0; n < kRows + kRows / 2; n += 997) {
      const double expected = n < kRows / 2 ? 1.5 : n >= kRows ? 2.5 : aLast ? 1.5 : 2.5;
      EXPECT_EQ(rates.at(KeyOf(n)), expected) << KeyOf(n);
    }
    EXPECT_FALSE(folder.Exists("dialfee.$$$"));
  }
}

// A change that cannot get the lock within 5 s changes nothing: the import says so on one
// line with status 1, a registration keeps the rates entered for this pass without
// appending them; a FRIDAY run meanwhile reports, the table's lock not being the run lock.
TEST_F(TableLockTest, AChangeThatCannotGetTheLockChangesNothingAndSaysSo) {
  if (!HaveProgram("faketime")) GTEST_SKIP() << "faketime is not installed";
  const std::string table = CostTableBytes({System("2:236/100.0", 2.00, 1.00)});
  folder.Write("DIALFEE.SET", table);
  folder.Write("a.csv", RatesCsv(0, 10, 1.5));
  folder.Write("NETMAIL/.keep", "");
  TestLock held(LockPath());
  const std::string busy =
      "dialfee: " + LockPath() + ": DIALFEE.SET in use by another run for 5 s; ";

  const RunResult load = reliability::RunToEnd(Load("a.csv"));
  EXPECT_EQ(load.status, 1);
  EXPECT_EQ(load.out, "");
  EXPECT_EQ(load.err, busy + "nothing changed\n");

  Launch calc;
  calc.folder = folder.path();
  calc.args = {"CALC"};
  calc.input = "2\r\r";
  // Piped keys end the run once they are used up: status 1 and a line saying so.
  const RunResult r = reliability::RunToEnd(calc);
  EXPECT_NE(r.err.find(busy + "2:999/1.0 not registered\n"), std::string::npos) << r.err;

  const RunResult friday = RunDialfeeAt(folder, "FRIDAY", "1999-03-05 06:00:00");
  EXPECT_EQ(friday.status, 0) << friday.err;
  EXPECT_EQ(friday.err, "");
  EXPECT_TRUE(folder.Exists("DIALFEE.DTO"));
  EXPECT_EQ(folder.Read("DIALFEE.SET"), table);
}

// The editor's save and an import at once: the save waits for the import (or the import for
// the save), and both changes are in the table.
TEST_F(TableLockTest, AnEditorSaveAndAnImportBothSurvive) {
  folder.Write("DIALFEE.SET", CostTableBytes({System("2:236/100.0", 2.00, 1.00),
                                              System("2:236/200.0", 2.00, 1.00)}));
  folder.Write("a.csv", RatesCsv(0, 2000, 1.5) + "2:236/200,4,2\n");
  TestLock held(LockPath());
  Launch edit;
  edit.folder = folder.path();
  // F4 in the main menu, the first system, F4 to edit: the name as it is, day rate 7, night
  // rate 3, save.
  edit.input = std::string("\x1bOS") + "\x1b[A" + "\x1bOS" + "\r" + "7\r" + "3\r" + "y";
  Child editor(edit);
  Child load(Load("a.csv"));
  ASSERT_TRUE(editor.WaitForOpenFile(std::string("/") + kLockName));
  ASSERT_TRUE(load.WaitForOpenFile(std::string("/") + kLockName));
  held.Release();
  const RunResult rl = load.Wait();
  editor.Wait();
  EXPECT_EQ(rl.status, 0) << rl.err;
  EXPECT_EQ(CountsLine(rl.out), "DIALFEE.SET: 1 changed, 2000 added, 0 unchanged\n");
  const std::string bytes = folder.Read("DIALFEE.SET");
  ASSERT_EQ(bytes.size(), (3 + 2000) * kCostRecordSize);
  CostRecord first;
  CostRecord second;
  DecodeCostRecord(reinterpret_cast<const std::uint8_t*>(bytes.data()) + kCostRecordSize, &first);
  DecodeCostRecord(reinterpret_cast<const std::uint8_t*>(bytes.data()) + 2 * kCostRecordSize,
                   &second);
  EXPECT_EQ(first.nodeKey.Str(), "2:236/100.0");
  EXPECT_EQ(first.dayRate, 7);
  EXPECT_EQ(first.nightRate, 3);
  EXPECT_EQ(second.nodeKey.Str(), "2:236/200.0");
  EXPECT_EQ(second.dayRate, 4);
  EXPECT_EQ(DayRates(bytes).size(), 2002u);
}

// A registration whose system another run registered during the prompt: under the lock the
// system is looked up again, not appended twice, and the stored rates stand.
TEST_F(TableLockTest, ASystemRegisteredMeanwhileIsNotAppendedAgain) {
  const std::string table = CostTableBytes({System("2:236/100.0", 2.00, 1.00)});
  folder.Write("DIALFEE.SET", table);
  TestLock held(LockPath());
  Launch calc;
  calc.folder = folder.path();
  calc.args = {"CALC"};
  calc.input = "2\r\r";
  Child run(calc);
  ASSERT_TRUE(run.WaitForOpenFile(std::string("/") + kLockName));
  // Another run's registration, appended while this one waits for the lock.
  const std::string stored = fixtures::CostRecordBytes(System("2:999/1.0", 3.00, 1.50));
  folder.Write("DIALFEE.SET", table + stored);
  held.Release();
  const RunResult r = run.Wait();
  EXPECT_EQ(r.err.find("not registered"), std::string::npos) << r.err;
  EXPECT_EQ(folder.Read("DIALFEE.SET"), table + stored);
}

/// Whether path is a symbolic link.
bool IsLink(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}
mode_t ModeOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

// DIALFEE.SET -> ../shared/real.SET, one table for several folders: the import, the editor's
// save and a registration replaced the link with a regular file and left real.SET as it was.
// Now the link stays, the target holds the change with its mode, and the lock lies beside it.
TEST_F(TableLockTest, ALinkedTableStaysLinkedThroughEveryChange) {
  TempDir shared;
  const std::string target = shared.path() + "/real.SET";
  shared.Write("real.SET", CostTableBytes({System("2:236/100.0", 2.00, 1.00)}));
  ASSERT_EQ(chmod(target.c_str(), 0640), 0);
  const std::string link = folder.path() + "/DIALFEE.SET";
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  const auto expectLinked = [&](std::size_t records) {
    EXPECT_TRUE(IsLink(link));
    EXPECT_EQ(ModeOf(target), 0640u);
    EXPECT_EQ(shared.Read("real.SET").size(), records * kCostRecordSize);
    EXPECT_FALSE(folder.Exists("dialfee.$$$"));
    EXPECT_FALSE(shared.Exists("dialfee.$$$"));
  };

  folder.Write("a.csv", "address,day_rate,night_rate\n2:236/100,1.25,0.5\n");
  const RunResult load = reliability::RunToEnd(Load("a.csv"));
  EXPECT_EQ(load.status, 0) << load.err;
  EXPECT_EQ(CountsLine(load.out), "DIALFEE.SET: 1 changed, 0 added, 0 unchanged\n");
  expectLinked(2);
  EXPECT_EQ(DayRates(shared.Read("real.SET")).at("2:236/100.0"), 1.25);
  EXPECT_TRUE(shared.Exists(kLockName));
  EXPECT_FALSE(folder.Exists(kLockName));

  Launch edit;
  edit.folder = folder.path();
  edit.input = std::string("\x1bOS") + "\x1b[A" + "\x1bOS" + "\r" + "7\r" + "3\r" + "y";
  reliability::RunToEnd(edit);
  expectLinked(2);
  EXPECT_EQ(DayRates(shared.Read("real.SET")).at("2:236/100.0"), 7);

  Launch calc;
  calc.folder = folder.path();
  calc.args = {"CALC"};
  calc.input = "2\r\r";
  const RunResult r = reliability::RunToEnd(calc);
  EXPECT_EQ(r.err.find("Runtime error"), std::string::npos) << r.err;
  expectLinked(3);
  EXPECT_EQ(DayRates(shared.Read("real.SET")).at("2:999/1.0"), 2);
}

// A dangling link is followed: the import makes the table at its target.
TEST_F(TableLockTest, ADanglingLinkGetsItsTargetMade) {
  TempDir shared;
  const std::string link = folder.path() + "/DIALFEE.SET";
  ASSERT_EQ(symlink((shared.path() + "/real.SET").c_str(), link.c_str()), 0);
  folder.Write("a.csv", "address,day_rate,night_rate\n2:236/100,1.25,0.5\n");
  const RunResult load = reliability::RunToEnd(Load("a.csv"));
  EXPECT_EQ(load.status, 0) << load.err;
  EXPECT_TRUE(IsLink(link));
  EXPECT_EQ(DayRates(shared.Read("real.SET")).at("2:236/100.0"), 1.25);
}

// A table with a second hard link is replaced as before; one line says the other name keeps
// the old content.
TEST_F(TableLockTest, AHardLinkedTableIsReplacedWithALine) {
  const std::string table = CostTableBytes({System("2:236/100.0", 2.00, 1.00)});
  folder.Write("DIALFEE.SET", table);
  const std::string other = folder.path() + "/other.SET";
  ASSERT_EQ(::link((folder.path() + "/DIALFEE.SET").c_str(), other.c_str()), 0);
  folder.Write("a.csv", "address,day_rate,night_rate\n2:236/100,1.25,0.5\n");
  const RunResult load = reliability::RunToEnd(Load("a.csv"));
  EXPECT_EQ(load.status, 0) << load.err;
  EXPECT_EQ(load.err, "dialfee: " + folder.path() +
                          "/DIALFEE.SET has 1 other name (hard links); it keeps the old content\n");
  EXPECT_EQ(folder.Read("other.SET"), table);
  EXPECT_EQ(DayRates(folder.Read("DIALFEE.SET")).at("2:236/100.0"), 1.25);
}

}  // namespace
