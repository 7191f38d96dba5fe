// Runs over the files a mailer keeps live: records appended to the history while a pass
// reads it, and a log, history or table that is no regular file (a FIFO, /dev/zero, a
// directory), which ends the run at once instead of hanging an unattended job.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/e2e/e2e_support.h"
#include "tests/e2e/reliability_support.h"
#include "tests/support/record_fixtures.h"

namespace {

using fixtures::Call;
using fixtures::ConfigText;
using fixtures::CostTableBytes;
using fixtures::HistoryBytes;
using fixtures::LogLine;
using fixtures::System;

/// How the named file is replaced by something that is not a regular file.
enum class Oddity { kFifo, kDevZero, kDirectory };

void MakeOdd(const E2eFolder& folder, const std::string& name, Oddity oddity) {
  const std::string path = folder.path() + "/" + name;
  unlink(path.c_str());
  switch (oddity) {
    case Oddity::kFifo:
      ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
      break;
    case Oddity::kDevZero:
      ASSERT_EQ(symlink("/dev/zero", path.c_str()), 0);
      break;
    case Oddity::kDirectory:
      ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
      break;
  }
}

const char* OddityName(Oddity oddity) {
  return oddity == Oddity::kFifo ? "a FIFO" : oddity == Oddity::kDevZero ? "/dev/zero" : "a folder";
}

void Append(const E2eFolder& folder, const std::string& name, const std::string& bytes) {
  std::ofstream out(folder.path() + "/" + name, std::ios::binary | std::ios::app);
  out << bytes;
  out.flush();
  ASSERT_TRUE(out.good());
}

std::string CallsLine(int calls) {
  return "Number of Calls                   : " + std::to_string(calls) + "\r\n";
}

TEST(LiveFilesTest, ARecordAppendedInTwoWritesDuringAPassIsForTheNextRun) {
  E2eFolder folder;
  folder.Write("DIALFEE.CFG", ConfigText());
  folder.Write("DIALFEE.SET", CostTableBytes({System("2:236/100.0", 2.00, 1.00)}));
  folder.Write("OUTBOUND.HIS", HistoryBytes({Call(5, 3, 1998, 12, 0, 2, 236, 100, 50),
                                             Call(5, 3, 1998, 13, 0, 2, 236, 100, 50),
                                             Call(6, 3, 1998, 20, 0, 2, 236, 100, 90)}));
  // An empty log holds the run for a second between opening the history and its pass.
  folder.Write("FD.LOG", "");
  const std::string appended = HistoryBytes(
      {Call(7, 3, 1998, 9, 0, 2, 236, 100, 60), Call(7, 3, 1998, 10, 0, 2, 236, 100, 60)});
  const std::size_t half = kHistoryRecordSize / 2;
  reliability::Launch launch;
  launch.folder = folder.path();
  launch.args = {"NOSCREEN"};
  reliability::Child run(launch);
  ASSERT_TRUE(run.WaitForOpenFile("/OUTBOUND.HIS"));
  // The log is opened once the history's size is taken, so the records appended from here on
  // come after the pass took its count, however slowly a busy machine runs it.
  ASSERT_TRUE(run.WaitForOpenFile("/FD.LOG"));
  // The mailer writes each record in two pieces: half of one, then its rest and half of the
  // next, whose rest comes only after the run.
  Append(folder, "OUTBOUND.HIS", appended.substr(0, half));
  Append(folder, "OUTBOUND.HIS", appended.substr(half, kHistoryRecordSize));
  const RunResult r = run.Wait();
  Append(folder, "OUTBOUND.HIS", appended.substr(half + kHistoryRecordSize));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(folder.Read("FDRESULT.TXT").find(CallsLine(2)), std::string::npos)
      << folder.Read("FDRESULT.TXT");
  EXPECT_EQ(folder.Read("OUTBOUND.HIS").size(), 5 * kHistoryRecordSize);

  // The next run counts both.
  const RunResult next = reliability::RunToEnd(launch);
  EXPECT_EQ(next.status, 0) << next.err;
  EXPECT_NE(folder.Read("FDRESULT.TXT").find(CallsLine(4)), std::string::npos);

  // A history that is cut when the run opens it stays a read error, and nothing is written.
  unlink((folder.path() + "/FDRESULT.TXT").c_str());
  Append(folder, "OUTBOUND.HIS", appended.substr(0, half));
  const RunResult cut = reliability::RunToEnd(launch);
  EXPECT_EQ(cut.status, 100);
  EXPECT_NE(cut.err.find("Runtime error 100\n"), std::string::npos) << cut.err;
  EXPECT_FALSE(folder.Exists("FDRESULT.TXT"));
}

TEST(LiveFilesTest, AReportRunNeverHangsOnALogHistoryOrTableThatIsNoFile) {
  for (const char* name : {"FD.LOG", "OUTBOUND.HIS", "DIALFEE.SET"}) {
    for (const Oddity oddity : {Oddity::kFifo, Oddity::kDevZero, Oddity::kDirectory}) {
      SCOPED_TRACE(std::string(name) + " is " + OddityName(oddity));
      E2eFolder folder;
      folder.Write("DIALFEE.CFG", ConfigText());
      folder.Write("DIALFEE.SET", CostTableBytes({System("2:236/100.0", 2.00, 1.00)}));
      folder.Write("OUTBOUND.HIS", HistoryBytes({Call(5, 3, 1998, 12, 0, 2, 236, 100, 50),
                                                 Call(5, 3, 1998, 13, 0, 2, 236, 100, 50)}));
      folder.Write("FD.LOG", LogLine("CONNECT 28800/ARQ") + LogLine("BUSY"));
      MakeOdd(folder, name, oddity);
      RunOptions options;
      options.folder = folder.path();
      options.args = {"NOSCREEN"};
      options.timeoutSeconds = 10;
      const RunResult r = RunDialfee(options);
      EXPECT_EQ(r.status, 5) << r.err;
      EXPECT_NE(r.err.find("Runtime error 5\n"), std::string::npos) << r.err;
      EXPECT_FALSE(folder.Exists("FDRESULT.TXT"));
    }
  }
}

}  // namespace
