// dialfee under faults, checked on disk afterwards: closed standard input, a full disk while
// the results and a message are written, signals while a report is under way, and twenty
// PUTMAIL runs into one netmail folder at once.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <set>
#include <string>
#include <vector>

#include "core/new_files.h"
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

/// The DIALFEE.CFG of these runs: mailing on.
std::string ConfigText(const std::string& startUnitCost = "0.250",
                       const std::string& netmailDir = ".\\NETMAIL\\") {
  return fixtures::ConfigText(
      {.startUnitCost = startUnitCost, .autoMail = "YES", .netmailDir = netmailDir});
}

const std::string kResultsTail = std::string(10, '\xFE') + "\r\n";

class ReliabilityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder.Write("DIALFEE.CFG", ConfigText());
    folder.Write("DIALFEE.SET", CostTableBytes({System("2:236/100.0", 2.00, 1.00)}));
    folder.Write("OUTBOUND.HIS", HistoryBytes({Call(5, 3, 1998, 12, 0, 2, 236, 100, 50),
                                               Call(5, 3, 1998, 13, 0, 2, 236, 100, 50),
                                               Call(6, 3, 1998, 20, 0, 2, 236, 100, 90)}));
    folder.Write("FD.LOG", LogLine("CONNECT 28800/ARQ") + LogLine("BUSY"));
    mkdir((folder.path() + "/NETMAIL").c_str(), 0755);
  }
  Launch Switch(const std::string& word) const {
    Launch launch;
    launch.folder = folder.path();
    launch.args = {word};
    return launch;
  }
  std::vector<std::string> Netmail() const { return Names(folder.path() + "/NETMAIL"); }
  std::vector<std::string> Inputs() const {
    return {"DIALFEE.CFG", "DIALFEE.SET", "FD.LOG", "NETMAIL", "OUTBOUND.HIS"};
  }
  E2eFolder folder;
};

// With standard input closed, the history took descriptor 0 and its bytes past the first
// block were read as keys, typed into the rate prompt and appended to DIALFEE.SET.
TEST_F(ReliabilityTest, CalcWithStandardInputClosedTypesNoHistoryBytes) {
  std::vector<HistoryRecord> calls = {Call(5, 3, 1998, 12, 0, 2, 236, 100, 50)};
  // 13 seconds: the byte of the Enter key in every record.
  for (int i = 0; i < 700; ++i) calls.push_back(Call(5, 3, 1998, 13, 0, 2, 999, 1, 13));
  folder.Write("OUTBOUND.HIS", HistoryBytes(calls));  // more than one 64 KiB block
  const std::string table = folder.Read("DIALFEE.SET");
  Launch launch = Switch("CALC");
  launch.closeInput = true;
  const RunResult r = RunToEnd(launch);
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("dialfee: input ended while waiting for a key"), std::string::npos) << r.err;
  EXPECT_EQ(folder.Read("DIALFEE.SET"), table);
  EXPECT_EQ(Names(folder.path()), Inputs());
}

// Writes past a file-size limit fail as on a full disk.
TEST_F(ReliabilityTest, AFullDiskWhileTheResultsAreWrittenKeepsTheOldResults) {
  folder.Write("FDRESULT.TXT", "results of an earlier run\r\n");
  Launch launch = Switch("NOSCREEN");
  launch.fileSizeLimit = 512;  // the results text is over 1 KB
  const RunResult r = RunToEnd(launch);
  EXPECT_EQ(r.status, 101) << r.err;
  EXPECT_NE(r.err.find("Runtime error 101"), std::string::npos) << r.err;
  EXPECT_EQ(folder.Read("FDRESULT.TXT"), "results of an earlier run\r\n");
  std::vector<std::string> expected = Inputs();
  expected.insert(expected.begin() + 3, "FDRESULT.TXT");
  EXPECT_EQ(Names(folder.path()), expected);

  const RunResult whole = RunToEnd(Switch("NOSCREEN"));
  EXPECT_EQ(whole.status, 0) << whole.err;
  const std::string results = folder.Read("FDRESULT.TXT");
  ASSERT_GT(results.size(), kResultsTail.size());
  EXPECT_EQ(results.substr(results.size() - kResultsTail.size()), kResultsTail);
  EXPECT_EQ(Names(folder.path()), expected);
}

TEST_F(ReliabilityTest, AFullDiskWhileAMessageIsWrittenLeavesNoMessageAndSaysSo) {
  Launch launch = Switch("PUTMAIL");
  launch.fileSizeLimit = 1000;  // the header fits, the body does not
  const RunResult r = RunToEnd(launch);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("Netmail could not be written to .\\NETMAIL\\"), std::string::npos) << r.err;
  EXPECT_EQ(Netmail(), std::vector<std::string>{".dialfee-msgid"});
  EXPECT_EQ(Names(folder.path()), Inputs());
}

// The folder as the configuration gives it reaches the terminal only with its control bytes
// escaped.
TEST_F(ReliabilityTest, AFolderNameFromTheConfigurationCannotSteerTheTerminal) {
  folder.Write("DIALFEE.CFG", ConfigText("0.250", "\x1b[2J\x1b]0;owned\x07\\"));
  const RunResult r = RunToEnd(Switch("PUTMAIL"));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "Netmail could not be written to \\x1b[2J\\x1b]0;owned\\x07\\: " +
                       folder.path() + "/\\x1b[2J\\x1b]0;owned\\x07/: no such folder\n");
}

// An overflowing sum (start units of 1e308) shows the largest finite value, not 0.00.
TEST_F(ReliabilityTest, AnOverflowedTotalNeverShowsZero) {
  folder.Write("DIALFEE.CFG", ConfigText("1e308"));
  const RunResult r = RunToEnd(Switch("NOSCREEN"));
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string results = folder.Read("FDRESULT.TXT");
  EXPECT_EQ(results.find("Total charge is 0.00"), std::string::npos) << results;
  EXPECT_NE(results.find(" Total charge is 1797693134862315708"), std::string::npos) << results;
}

// PUTMAIL stops at the serial file's lock while another process holds it: the message has
// been started, and a signal then must leave neither a message nor a temporary file.
TEST_F(ReliabilityTest, SignalsDuringAReportLeaveNoMessageAndNoTemporaryFile) {
  const std::string serialFile = folder.path() + "/NETMAIL/.dialfee-msgid";
  folder.Write("NETMAIL/.dialfee-msgid", "34fe4e69\n");
  // kill -9 cannot be handled: only a message without a name leaves nothing behind.
  const int probe = OpenUnnamedFile(folder.path() + "/NETMAIL", 0600);
  if (probe >= 0) close(probe);
  std::vector<int> signals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
  if (probe >= 0) signals.push_back(SIGKILL);
  for (const int sig : signals) {
    SCOPED_TRACE(strsignal(sig));
    const int lock = open(serialFile.c_str(), O_RDWR);
    ASSERT_EQ(flock(lock, LOCK_EX), 0);
    Child run(Switch("PUTMAIL"));
    ASSERT_TRUE(run.WaitForOpenFile("/NETMAIL/.dialfee-msgid"));
    run.Signal(sig);
    const RunResult r = run.Wait();
    close(lock);
    EXPECT_EQ(r.status, sig == SIGKILL ? 1000 + sig : 128 + sig) << r.err;
    EXPECT_EQ(Netmail(), std::vector<std::string>{".dialfee-msgid"});
    EXPECT_EQ(folder.Read("NETMAIL/.dialfee-msgid"), "34fe4e69\n");
    EXPECT_EQ(Names(folder.path()), Inputs());
  }
  // Without a signal the run goes on as soon as the lock is free.
  const int lock = open(serialFile.c_str(), O_RDWR);
  ASSERT_EQ(flock(lock, LOCK_EX), 0);
  Child run(Switch("PUTMAIL"));
  ASSERT_TRUE(run.WaitForOpenFile("/NETMAIL/.dialfee-msgid"));
  close(lock);
  const RunResult r = run.Wait();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Netmail(), (std::vector<std::string>{".dialfee-msgid", "2.msg"}));
}

// Calculate waits for the rates of a new system with keys that never come.
TEST_F(ReliabilityTest, SignalsWhileCalculateWaitsForAKeyChangeNoFile) {
  folder.Write("OUTBOUND.HIS", HistoryBytes({Call(5, 3, 1998, 12, 0, 2, 236, 100, 50),
                                             Call(5, 3, 1998, 13, 0, 2, 999, 1, 50)}));
  const std::string table = folder.Read("DIALFEE.SET");
  for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(strsignal(sig));
    Launch launch = Switch("CALC");
    launch.keepInputOpen = true;
    Child run(launch);
    ASSERT_TRUE(run.WaitForOpenFile("/OUTBOUND.HIS"));  // the pass is under way
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    run.Signal(sig);
    const RunResult r = run.Wait();
    EXPECT_EQ(r.status, 128 + sig) << r.err;
    EXPECT_EQ(folder.Read("DIALFEE.SET"), table);
    EXPECT_EQ(Names(folder.path()), Inputs());
  }
}

// Configure (F2) with keys from standard input: the start units become 0.5, then save.
std::string ConfigureKeys() {
  return std::string("\x1bOQ") + "\r\r\r" + std::string(4, '\b') + "0.5\r" + "\r\r\r" + "\r" +
         "\r\r\r\r" + "\r" + "\r\r" + "y";
}

TEST(ReliabilityConfigurationTest, AFullDiskWhileTheConfigurationIsSavedKeepsTheOldFile) {
  E2eFolder folder;
  folder.CopyDemo();
  const std::string before = folder.Read("DIALFEE.CFG");
  Launch launch;
  launch.folder = folder.path();
  launch.input = ConfigureKeys();
  launch.fileSizeLimit = 500;  // the file is over 700 bytes
  const RunResult r = RunToEnd(launch);
  EXPECT_EQ(r.status, 101) << r.err;
  EXPECT_NE(r.err.find("Runtime error 101"), std::string::npos) << r.err;
  EXPECT_EQ(folder.Read("DIALFEE.CFG"), before);
  EXPECT_EQ(Names(folder.path()),
            (std::vector<std::string>{"DIALFEE.CFG", "DIALFEE.SET", "FD.LOG", "OUTBOUND.HIS"}));
  launch.fileSizeLimit = RLIM_INFINITY;
  const RunResult saved = RunToEnd(launch);
  EXPECT_EQ(saved.status, 0) << saved.err;
  EXPECT_NE(folder.Read("DIALFEE.CFG").find("=> 0.500\r\n"), std::string::npos);
}

// A signal in the middle of the dialog (the keys stop before the save) changes no file.
TEST(ReliabilityConfigurationTest, SignalsDuringTheDialogKeepTheConfiguration) {
  for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(strsignal(sig));
    E2eFolder folder;
    folder.CopyDemo();
    const std::string before = folder.Read("DIALFEE.CFG");
    Launch launch;
    launch.folder = folder.path();
    const std::string keys = ConfigureKeys();
    launch.input = keys.substr(0, keys.size() - 1);  // everything but the "y"
    launch.keepInputOpen = true;
    Child run(launch);
    run.Write(launch.input);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    run.Signal(sig);
    const RunResult r = run.Wait();
    EXPECT_EQ(r.status, 128 + sig) << r.err;
    EXPECT_EQ(folder.Read("DIALFEE.CFG"), before);
    EXPECT_EQ(Names(folder.path()),
              (std::vector<std::string>{"DIALFEE.CFG", "DIALFEE.SET", "FD.LOG", "OUTBOUND.HIS"}));
  }
}

// Started together, the runs get a MSGID each, not one serial of the time in seconds.
TEST_F(ReliabilityTest, TwentyPutmailRunsAtOnceGiveTwentyWholeMessages) {
  constexpr int kRuns = 20;
  std::vector<std::unique_ptr<Child>> runs;
  for (int i = 0; i < kRuns; ++i) runs.push_back(std::make_unique<Child>(Switch("PUTMAIL")));
  for (auto& run : runs) {
    const RunResult r = run->Wait();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.err.empty()) << r.err;
  }
  std::vector<std::string> expected = {".dialfee-msgid"};
  for (int n = 2; n < 2 + kRuns; ++n) expected.push_back(std::to_string(n) + ".msg");
  std::sort(expected.begin(), expected.end());
  ASSERT_EQ(Netmail(), expected);

  std::set<std::string> serials;
  std::string highest;
  const std::string tail = "--- DIALFEE, version: 1.200 ml\r\n" + std::string(1, '\0');
  for (int n = 2; n < 2 + kRuns; ++n) {
    const std::string message = folder.Read("NETMAIL/" + std::to_string(n) + ".msg");
    ASSERT_GT(message.size(), 190 + tail.size());
    EXPECT_EQ(message.substr(message.size() - tail.size()), tail) << n;
    EXPECT_NE(message.find("Number of Calls .................... 2\r\n"), std::string::npos);
    const std::size_t msgid = message.find("\x01MSGID: 0/0.0@FidoNet ");
    ASSERT_NE(msgid, std::string::npos);
    const std::string serial = message.substr(msgid + 22, 9);
    EXPECT_EQ(serial.back(), '\r');
    serials.insert(serial.substr(0, 8));
    if (serial.substr(0, 8) > highest) highest = serial.substr(0, 8);
  }
  EXPECT_EQ(serials.size(), static_cast<std::size_t>(kRuns));
  EXPECT_EQ(folder.Read("NETMAIL/.dialfee-msgid"), highest + "\n");
  EXPECT_EQ(Names(folder.path()), Inputs());
}

}  // namespace
