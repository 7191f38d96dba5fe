// Runs started at the same time, as the mailer's events of two lines or cron and an event in
// the same minute start them: the Friday report and CostWatch's first message go out once,
// a run whose lock another run holds gives up after the wait and says so, and a folder where
// no lock can be taken is run in without one.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/costwatch_support.h"

namespace {

using e2e_report::Config;
using e2e_report::Subject;
using e2e_report::WriteFiles;

const char kFriday[] = "1999-03-05 06:00:00";
const char kMonday[] = "1998-03-09 10:00:00";
const char kNoReport[] = "dialfee: DIALFEE.DTO already holds today's date; no report this run";

class ConcurrentRunsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveProgram("faketime")) GTEST_SKIP() << "faketime is not installed";
    folder.Write("NETMAIL/.keep", "");
  }
  std::vector<std::string> Messages() const { return e2e_report::MessageFiles(folder); }
  /// The names in the folder, sorted.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  /// count runs of dialfee with word at the faked time when, all started at once.
  std::vector<RunResult> AtOnce(const std::vector<std::string>& words, const char* when) const {
    std::vector<RunOptions> runs;
    for (const std::string& word : words) {
      RunOptions options;
      options.folder = folder.path();
      options.args = {word};
      options.fakeTime = when;
      runs.push_back(options);
    }
    return RunAtOnce(DIALFEE_BIN, runs);
  }
  void Remove(const std::string& name) const {
    std::filesystem::remove(folder.path() + "/" + name);
  }
  std::string LockPath() const { return folder.path() + "/.dialfee-lock"; }

  E2eFolder folder;
};

TEST_F(ConcurrentRunsTest, TwentyFridayRunsAtOnceReportOnce) {
  const struct {
    const char* name;
    Config config;
    std::string subject;
    std::vector<std::string> files;  // what the runs leave beside the inputs
  } setups[] = {
      {"mailed", {.autoMail = "YES"}, "Results of cost calculation from DIALFEE", {}},
      // The CostWatch check inside the Friday report shares the lock the run holds.
      {"written, with CostWatch",
       {.costWatch = "YES"},
       "CostWatch ready to go",
       {"DIALFEE.CW", "FDRESULT.TXT"}},
  };
  for (const auto& setup : setups) {
    SCOPED_TRACE(setup.name);
    for (const std::string& name : Names()) std::filesystem::remove_all(folder.path() + "/" + name);
    folder.Write("NETMAIL/.keep", "");
    WriteFiles(folder, setup.config, 190.00);
    std::vector<std::string> expected = Names();
    for (const char* made : {".dialfee-lock", "DIALFEE.DTO"}) expected.push_back(made);
    expected.insert(expected.end(), setup.files.begin(), setup.files.end());
    std::sort(expected.begin(), expected.end());

    const std::vector<RunResult> results = AtOnce(std::vector<std::string>(20, "FRIDAY"), kFriday);
    int reports = 0;
    for (const RunResult& r : results) {
      EXPECT_EQ(r.status, 0) << r.err;
      const bool skipped = r.out.find(kNoReport) != std::string::npos ||
                           r.err.find("no Friday report this run") != std::string::npos;
      reports += !skipped;
      EXPECT_EQ(r.err.find("CostWatch check skipped"), std::string::npos) << r.err;
    }
    EXPECT_EQ(reports, 1);
    ASSERT_EQ(Messages(), std::vector<std::string>{"2.msg"});
    EXPECT_EQ(Subject(folder, "2.msg"), setup.subject);
    EXPECT_EQ(folder.Read("DIALFEE.DTO"), "531999\r\n");
    EXPECT_EQ(Names(), expected) << "no temporary left";
  }
}

TEST_F(ConcurrentRunsTest, TwentyFirstCostWatchRunsAtOnceSayReadyOnce) {
  WriteFiles(folder, {}, 190.00);
  const std::vector<RunResult> results = AtOnce(std::vector<std::string>(20, "COSTWATCH"), kMonday);
  for (const RunResult& r : results) EXPECT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(Messages(), std::vector<std::string>{"2.msg"});
  EXPECT_EQ(Subject(folder, "2.msg"), "CostWatch ready to go");
  const std::string memory = folder.Read("DIALFEE.CW");
  EXPECT_NE(memory.find("\r\nLast run day  -=> 9\r\n"), std::string::npos) << memory;
  EXPECT_NE(memory.find("\r\nTotal cost    -=> 190.00\r\n"), std::string::npos) << memory;
  EXPECT_NE(folder.Read("FDRESULT.TXT").find(" Total charge is 190.00 "), std::string::npos);
  const std::vector<std::string> names = Names();
  EXPECT_EQ(std::count_if(names.begin(), names.end(),
                          [](const std::string& n) { return n.find("DIALFEE.CW") != n.npos; }),
            1)
      << "one memory, no temporary";
}

// Another run holds the lock all the time: after the wait the Friday run makes no report and
// the CostWatch check is skipped while its results text is still written; neither hangs.
TEST_F(ConcurrentRunsTest, ALockHeldElsewhereIsWaitedForThenLeftWithALine) {
  WriteFiles(folder, {.costWatch = "YES"}, 190.00);
  folder.Write(".dialfee-lock", "");
  const int holder = open(LockPath().c_str(), O_RDONLY);
  ASSERT_EQ(flock(holder, LOCK_EX), 0);
  const std::vector<RunResult> results = AtOnce({"FRIDAY", "COSTWATCH"}, kFriday);
  close(holder);
  const std::string held = "dialfee: " + LockPath() + ": held by another run for 5 s; ";

  EXPECT_EQ(results[0].status, 0) << results[0].err;
  EXPECT_EQ(results[0].err, held + "no Friday report this run\n");
  EXPECT_EQ(results[1].status, 0) << results[1].err;
  EXPECT_EQ(results[1].err, held + "CostWatch check skipped this run\n");
  EXPECT_FALSE(folder.Exists("DIALFEE.DTO"));
  EXPECT_FALSE(folder.Exists("DIALFEE.CW"));
  EXPECT_TRUE(Messages().empty());
  EXPECT_NE(folder.Read("FDRESULT.TXT").find(" Total charge is 190.00 "), std::string::npos)
      << "the rest of the COSTWATCH run went on";

  // Released: the next Friday run that day reports.
  Remove("FDRESULT.TXT");
  const RunResult r = RunDialfeeAt(folder, "FRIDAY", kFriday);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(folder.Read("DIALFEE.DTO"), "531999\r\n");
  EXPECT_EQ(Messages(), std::vector<std::string>{"2.msg"});
}

// A lock file that is a folder (or a link) cannot be used: the run goes on as it would
// without any lock, and says so once although both the Friday run and its check ask.
TEST_F(ConcurrentRunsTest, WhereNoLockCanBeTakenTheRunGoesOnAndSaysSoOnce) {
  WriteFiles(folder, {.costWatch = "YES"}, 190.00);
  for (const bool link : {false, true}) {
    SCOPED_TRACE(link ? "a link" : "a folder");
    std::filesystem::remove_all(LockPath());
    Remove("DIALFEE.DTO");
    Remove("DIALFEE.CW");
    if (link) {
      folder.Write("elsewhere", "kept");
      ASSERT_EQ(symlink("elsewhere", LockPath().c_str()), 0);
    } else {
      ASSERT_TRUE(std::filesystem::create_directory(LockPath()));
    }
    const RunResult r = RunDialfeeAt(folder, "FRIDAY", kFriday);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "dialfee: " + LockPath() + (link ? ": is a link" : ": is a folder") +
                         "; runs at the same time are not kept apart\n");
    EXPECT_EQ(folder.Read("DIALFEE.DTO"), "531999\r\n");
    EXPECT_TRUE(folder.Exists("DIALFEE.CW"));
    EXPECT_NE(folder.Read("FDRESULT.TXT").find(" Total charge is 190.00 "), std::string::npos);
  }
  EXPECT_EQ(folder.Read("elsewhere"), "kept");
}

}  // namespace
