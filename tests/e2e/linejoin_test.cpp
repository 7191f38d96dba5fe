// Whole runs of linejoin in temporary folders: the first start and its setup, combining
// runs, their failures, and dialfee pricing the combined files.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/e2e/e2e_support.h"
#include "tests/e2e/reliability_support.h"
#include "tests/support/record_fixtures.h"

namespace {

using fixtures::Call;
using fixtures::CostTableBytes;
using fixtures::HistoryBytes;
using fixtures::LogLine;
using fixtures::System;

const char kHeading[] = "DIALFEE Multiline Utility, version 1.130 ml\n";
const char kReady[] = "\nReady to run DIALFEE\n\n";
/// The line on standard output after every setup that saved.
const char kSaved[] = "linejoin: DIALFEE.CML saved; run linejoin to combine the lines\n";

/// Keys that clear a field showing shown and type typed into it.
std::string Replace(const std::string& shown, const std::string& typed) {
  return std::string(shown.size(), '\b') + typed + "\r";
}

/// A DIALFEE.CML as the setup writes it.
std::string CmlText(const std::vector<std::string>& logs, const std::vector<std::string>& histories,
                    const std::string& lineCount, const std::string& fakeDir) {
  std::string text =
      "DIALFEE multiline utility, version: 1.130 ml\r\n" + std::string(49, '-') + "\r\n";
  for (int kind = 0; kind < 2; ++kind) {
    const std::vector<std::string>& paths = kind == 0 ? logs : histories;
    for (std::size_t n = 1; n <= 20; ++n) {
      text += (kind == 0 ? "Logfile for line " : "Hisfile for line ") + std::to_string(n) +
              (n <= 9 ? " :" : ":") + (n <= paths.size() ? paths[n - 1] : "n/a") + "\r\n";
    }
  }
  return text + "Number of lines    :" + lineCount + "\r\nFake paths         :" + fakeDir + "\r\n";
}

/// A DIALFEE.CFG that reads OUTBOUND.HIS from historyDir and the log logFile.
std::string DialfeeConfig(const std::string& historyDir, const std::string& logFile) {
  return fixtures::ConfigText({.historyDir = historyDir, .logFile = logFile});
}

std::string History(int line, int count) {
  std::vector<HistoryRecord> records;
  for (int i = 0; i < count; ++i) {
    records.push_back(Call(5 + i % 2, 3, 1998, 10 + i, 7 * line, 2, 236,
                           static_cast<std::uint16_t>(line * 100), 50));
  }
  return HistoryBytes(records);
}

std::string Log(int line, int count) {
  std::string log;
  for (int i = 0; i < count; ++i) {
    log += LogLine(i % 3 == 0 ? "BUSY" : "CONNECT 28800/ARQ line " + std::to_string(line));
  }
  return log;
}

class LinejoinTest : public ::testing::Test {
 protected:
  RunResult Run(std::vector<std::string> args = {}, const std::string& input = "") {
    RunOptions options;
    options.timeoutSeconds = 30;  // a run that waits on a FIFO fails instead of hanging
    options.folder = folder.path();
    options.args = std::move(args);
    options.input = input;
    return RunLinejoin(options);
  }
  /// Two lines below line1/ and line2/, combined into fake/.
  void TwoLines(int records1, int records2, const std::string& log1, const std::string& log2) {
    folder.Write("DIALFEE.CML", CmlText({"LINE1\\FD01.LOG", "LINE2\\FD02.LOG"},
                                        {"LINE1\\OUTB01.HIS", "LINE2\\OUTB02.HIS"}, "2", "FAKE\\"));
    folder.Write("line1/outb01.his", History(1, records1));
    folder.Write("line2/outb02.his", History(2, records2));
    folder.Write("line1/fd01.log", log1);
    folder.Write("line2/fd02.log", log2);
    folder.Write("fake/.keep", "");
  }
  /// Three lines below line1/ to line3/ with 3, 2 and 4 history records and logs of 3, 4
  /// and 5 lines (times logScale), combined into fake/.
  void ThreeLines(int logScale = 1) {
    folder.Write(
        "DIALFEE.CML",
        CmlText({"LINE1\\FD01.LOG", "LINE2\\FD02.LOG", "LINE3\\FD03.LOG"},
                {"LINE1\\OUTB01.HIS", "LINE2\\OUTB02.HIS", "LINE3\\OUTB03.HIS"}, "3", "FAKE\\"));
    const int records[] = {3, 2, 4};
    for (int n = 1; n <= 3; ++n) {
      const std::string number = "0" + std::to_string(n);
      folder.Write("line" + std::to_string(n) + "/outb" + number + ".his",
                   History(n, records[n - 1]));
      folder.Write("line" + std::to_string(n) + "/fd" + number + ".log",
                   Log(n, (n + 2) * logScale));
    }
    folder.Write("fake/.keep", "");
  }
  /// What the fake folder holds, sorted: after every run the pair and nothing else.
  std::vector<std::string> FakeFolder() const {
    return reliability::Names(folder.path() + "/fake");
  }
  E2eFolder folder;
};

const std::vector<std::string> kPair = {".keep", "fd.log", "outbound.his"};

TEST_F(LinejoinTest, FirstStartShowsTheNoticeSavesTheDefaultsAndRunsTheSetup) {
  // No key for the notice: the run stops there, the notice is left on the screen.
  RunResult r = Run();
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.err, "linejoin: input ended while waiting for a key\n");
  EXPECT_NE(r.out.find("\"LINEJOIN.CML\" does not exist. After this message you will need to"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("LINEJOIN  SETUP"), std::string::npos) << r.out;
  EXPECT_FALSE(folder.Exists("DIALFEE.CML"));

  // A key for the notice: the defaults are on disk before the setup asks anything.
  r = Run({}, "x");
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.out.find("IMPORTANT MESSAGE"), std::string::npos) << r.out;
  EXPECT_EQ(folder.Read("DIALFEE.CML"), CmlText({}, {}, "1", "n/a"));

  // The setup to the end, started with the switch in mixed case; any key ends the notice.
  const std::string keys = "\r" + Replace("n/a", "FAKE\\") + Replace("1", "2") +
                           Replace("n/a", "LINE1\\FD01.LOG") + Replace("n/a", "LINE2\\FD02.LOG") +
                           Replace("n/a", "LINE1\\OUTB01.HIS") +
                           Replace("n/a", "LINE2\\OUTB02.HIS");
  r = Run({"SeTuP"}, keys);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.find("Combining"), std::string::npos) << r.out;
  EXPECT_EQ(r.out, kSaved);
  EXPECT_EQ(folder.Read("DIALFEE.CML"),
            CmlText({"LINE1\\FD01.LOG", "LINE2\\FD02.LOG"},
                    {"LINE1\\OUTB01.HIS", "LINE2\\OUTB02.HIS"}, "2", "FAKE\\"));

  // Then a start without the switch combines.
  folder.Write("line1/outb01.his", History(1, 3));
  folder.Write("line2/outb02.his", History(2, 5));
  folder.Write("line1/fd01.log", Log(1, 10));
  folder.Write("line2/fd02.log", Log(2, 20));
  folder.Write("fake/.keep", "");
  r = Run({"other"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(folder.Read("fake/outbound.his"), History(1, 3) + History(2, 5));
  EXPECT_EQ(folder.Read("fake/fd.log"), Log(1, 10) + Log(2, 20));
}

TEST_F(LinejoinTest, EverySetupThatSavedEndsWithALineOnWhatToDoNext) {
  // The first start's setup to its end: the notice, the message, then the fields kept.
  RunResult r = Run({}, "x\r\r\r\r\r");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(folder.Read("DIALFEE.CML"), CmlText({}, {}, "1", "n/a"));
  EXPECT_EQ(r.out, kSaved);
  EXPECT_EQ(r.err, "");
  // A setup that ends before it saved says nothing of the kind.
  r = Run({"setup"}, "x\r");
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.out.find("saved"), std::string::npos) << r.out;
  // Nor does a combining run.
  folder.Write("DIALFEE.CML", CmlText({"FD.LOG"}, {"OUTB.HIS"}, "1", "FAKE\\"));
  folder.Write("OUTB.HIS", History(1, 1));
  folder.Write("FD.LOG", Log(1, 1));
  folder.Write("fake/.keep", "");
  r = Run();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.find("saved"), std::string::npos) << r.out;
}

// Under a file-size limit SIGXFSZ ended the combining run without a word (status 153); now
// the write fails as on a full disk, with the file named.
TEST_F(LinejoinTest, AFileSizeLimitEndsWithTheFileNamed) {
  struct sigaction inherited {};
  ASSERT_EQ(sigaction(SIGXFSZ, nullptr, &inherited), 0);
  ASSERT_EQ(inherited.sa_handler, SIG_DFL);  // else the subshell would inherit it ignored
  TwoLines(20, 20, Log(1, 3), Log(2, 3));    // 40 records: over 4 KB of history
  RunOptions options;
  options.folder = folder.path();
  options.args = {"-c", "ulimit -f 1 && exec \"$0\"", LINEJOIN_BIN};
  const RunResult r = RunProgram("/bin/sh", options);
  EXPECT_EQ(r.status, 101) << r.err;
  EXPECT_EQ(r.err,
            "linejoin: " + folder.path() +
                "/fake/outbound.his: cannot be written: File too large\nRuntime error 101\n");
}

TEST_F(LinejoinTest, TwoLinesCombineAndASecondRunGivesTheSameFiles) {
  const std::string longLine = "+ 12:00:00  CONNECT 28800/ARQ " + std::string(120, 'z');
  ASSERT_EQ(longLine.size(), 150u);
  TwoLines(3, 5, Log(1, 9) + longLine + "\r\n", Log(2, 20));
  RunResult r = Run();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, std::string(kHeading) + std::string(65, '-') + "\n" +
                       "Combining line 1 -> LINE1\\OUTB01.HIS \n"
                       "Combining line 1 -> LINE1\\FD01.LOG\n"
                       "Combining line 2 -> LINE2\\OUTB02.HIS \n"
                       "Combining line 2 -> LINE2\\FD02.LOG\n" +
                       kReady);
  const std::string history = History(1, 3) + History(2, 5);
  const std::string log = Log(1, 9) + longLine.substr(0, 120) + "\r\n" + Log(2, 20);
  EXPECT_EQ(folder.Read("fake/outbound.his"), history);
  EXPECT_EQ(folder.Read("fake/fd.log"), log);
  r = Run();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(folder.Read("fake/outbound.his"), history);
  EXPECT_EQ(folder.Read("fake/fd.log"), log);
}

TEST_F(LinejoinTest, AMissingLogGivesDosErrorAndAnEmptyLogAddsNothing) {
  folder.Write(
      "DIALFEE.CML",
      CmlText({"LINE1\\FD01.LOG", "NOWHERE\\FD02.LOG", "LINE3\\FD03.LOG"},
              {"LINE1\\OUTB01.HIS", "LINE1\\OUTB01.HIS", "LINE1\\OUTB01.HIS"}, "3", "FAKE\\"));
  folder.Write("line1/outb01.his", History(1, 2));
  folder.Write("line1/fd01.log", Log(1, 4));
  folder.Write("line3/fd03.log", "");
  folder.Write("fake/.keep", "");
  const RunResult r = Run();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Combining line 2 -> NOWHERE\\FD02.LOG\nDos error !!!\n"
                       "Combining line 3 -> LINE1\\OUTB01.HIS \n"
                       "Combining line 3 -> LINE3\\FD03.LOG\n\nReady"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(folder.Read("fake/outbound.his"), History(1, 2) + History(1, 2) + History(1, 2));
  EXPECT_EQ(folder.Read("fake/fd.log"), Log(1, 4));
}

TEST_F(LinejoinTest, AFortyFiveCharacterPathSurvivesTheSetup) {
  const std::string fake = "combined_files_of_all_the_lines_of_this_node/";
  ASSERT_EQ(fake.size(), 45u);
  folder.Write("DIALFEE.CML", CmlText({"FD.LOG"}, {"OUTB.HIS"}, "1", "n/a"));
  RunResult r = Run({"setup"}, "\r" + Replace("n/a", fake) + "\r\r\r");
  EXPECT_EQ(r.status, 0) << r.err;
  folder.Write(fake + "keep", "");
  folder.Write("OUTB.HIS", History(1, 1));
  folder.Write("FD.LOG", Log(1, 1));
  r = Run();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(folder.Read(fake + "outbound.his"), History(1, 1));
}

TEST_F(LinejoinTest, HandEditedNumbersOfLines) {
  folder.Write("DIALFEE.CML", CmlText({}, {}, "two", "FAKE\\"));
  folder.Write("fake/outbound.his", History(1, 1));
  RunResult r = Run();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, std::string(kHeading) + std::string(65, '-') + "\n" + kReady);
  EXPECT_TRUE(folder.Exists("fake/outbound.his"));
  EXPECT_EQ(folder.Read("fake/outbound.his"), "");

  folder.Write("DIALFEE.CML",
               CmlText({}, std::vector<std::string>(20, "OUTB.HIS"), "99", "FAKE\\"));
  folder.Write("OUTB.HIS", History(1, 1));
  r = Run();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Combining line 20 -> n/a\nDos error !!!\n\nReady"), std::string::npos)
      << r.out;
  EXPECT_EQ(folder.Read("fake/outbound.his").size(), 20 * kHistoryRecordSize);
  EXPECT_NE(r.err.find("DIALFEE.CML gives 99 lines; only lines 1 to 20 are used"),
            std::string::npos)
      << r.err;
}

TEST_F(LinejoinTest, AFailedRunKeepsTheFormerPairAndAFifoLogIsLeftOut) {
  ThreeLines();
  RunResult r = Run();
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string history = History(1, 3) + History(2, 2) + History(3, 4);
  ASSERT_EQ(folder.Read("fake/outbound.his"), history);
  ASSERT_EQ(folder.Read("fake/fd.log"), Log(1, 3) + Log(2, 4) + Log(3, 5));
  const std::string goodLog = folder.Read("fake/fd.log");

  // Line 2's history missing: the run ends with the file error, and the pair is the good
  // run's.
  const std::string history2 = folder.path() + "/line2/outb02.his";
  std::remove(history2.c_str());
  r = Run();
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err,
            "linejoin: " + folder.path() + "/line2/OUTB02.HIS: does not exist\nRuntime error 2\n");
  EXPECT_NE(r.out.find("Combining line 2 -> LINE2\\OUTB02.HIS \n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Ready"), std::string::npos) << r.out;
  EXPECT_EQ(folder.Read("fake/outbound.his"), history);
  EXPECT_EQ(folder.Read("fake/fd.log"), goodLog);
  EXPECT_EQ(FakeFolder(), kPair);

  // Line 2's log a FIFO: left out at once, the rest combined.
  folder.Write("line2/outb02.his", History(2, 2));
  const std::string log2 = folder.path() + "/line2/fd02.log";
  std::remove(log2.c_str());
  ASSERT_EQ(mkfifo(log2.c_str(), 0600), 0);
  r = Run();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "linejoin: " + log2 + ": is a FIFO, not a file; line 2's log left out\n");
  EXPECT_NE(r.out.find("Combining line 2 -> LINE2\\FD02.LOG\nDos error !!!\n"
                       "Combining line 3 -> LINE3\\OUTB03.HIS \n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find(kReady), std::string::npos) << r.out;
  EXPECT_EQ(folder.Read("fake/outbound.his"), history);
  EXPECT_EQ(folder.Read("fake/fd.log"), Log(1, 3) + Log(3, 5));
  EXPECT_EQ(FakeFolder(), kPair);
}

// A run ended by kill -9 can leave a combined file's temporary in the fake folder (a copy
// being written where the folder has no unnamed files, a complete one between its naming and
// its rename). The next combining run removes those more than 10 minutes old; a fresh one
// (another run's, being written now) and other names stay.
TEST_F(LinejoinTest, TheNextRunRemovesOldTemporariesOfTheCombinedFiles) {
  ThreeLines();
  const std::vector<std::string> old = {".outbound.his.ab12CD", ".fd.log.Xy9z00",
                                        ".OUTBOUND.HIS.q1w2e3"};
  const std::vector<std::string> stay = {".outbound.his.fresh1", ".other.his.abcdef",
                                         ".fd.log.toolong1"};
  for (const std::string& name : old) folder.Write("fake/" + name, "a copy");
  for (const std::string& name : stay) folder.Write("fake/" + name, "a copy");
  for (const std::string& name : old) AgeFile(folder.path() + "/fake/" + name, 11 * 60);
  AgeFile(folder.path() + "/fake/.other.his.abcdef", 11 * 60);
  AgeFile(folder.path() + "/fake/.fd.log.toolong1", 11 * 60);
  AgeFile(folder.path() + "/fake/.outbound.his.fresh1", 60);
  const RunResult r = Run();
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> expected = kPair;
  expected.insert(expected.end(), stay.begin(), stay.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(FakeFolder(), expected);
}

TEST_F(LinejoinTest, AFullDiskKeepsTheFormerPair) {
  // Writes past a file-size limit fail as on a full disk. The combined history takes 918
  // bytes, the log over 10,000.
  struct Case {
    const char* what;
    rlim_t limit;
    const char* failed;
  } cases[] = {
      {"the history", 512, "outbound.his"},
      {"the log", 4096, "fd.log"},
  };
  ThreeLines(100);
  const RunResult good = Run();
  ASSERT_EQ(good.status, 0) << good.err;
  const std::string history = folder.Read("fake/outbound.his");
  const std::string log = folder.Read("fake/fd.log");
  ASSERT_GT(log.size(), 10000u);
  folder.Write("line3/outb03.his", History(3, 5));  // a run that would change both files
  folder.Write("line3/fd03.log", Log(3, 101));
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    reliability::Launch launch;
    launch.program = LINEJOIN_BIN;
    launch.folder = folder.path();
    launch.fileSizeLimit = k.limit;
    const RunResult r = reliability::RunToEnd(launch);
    EXPECT_EQ(r.status, 101) << r.err;
    EXPECT_EQ(r.err, "linejoin: " + folder.path() + "/fake/" + k.failed +
                         ": cannot be written: File too large\nRuntime error 101\n");
    EXPECT_EQ(folder.Read("fake/outbound.his"), history);
    EXPECT_EQ(folder.Read("fake/fd.log"), log);
    EXPECT_EQ(FakeFolder(), kPair);
  }
}

TEST_F(LinejoinTest, ACombinedNameThatIsAFifoIsRefusedAtOnce) {
  ThreeLines();
  folder.Write("fake/fd.log", "former\r\n");
  const std::string fifo = folder.path() + "/fake/outbound.his";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const RunResult r = Run();
  EXPECT_EQ(r.status, 5) << r.err;
  EXPECT_EQ(r.err, "linejoin: " + fifo + ": is a FIFO, not a file\nRuntime error 5\n");
  EXPECT_EQ(r.out, std::string(kHeading) + std::string(65, '-') + "\n");
  EXPECT_EQ(folder.Read("fake/fd.log"), "former\r\n");
}

TEST_F(LinejoinTest, DialfeePricesTheCallsOfBothLines) {
  if (!HaveProgram("faketime")) GTEST_SKIP() << "faketime is not installed";
  TwoLines(3, 5, Log(1, 4), Log(2, 6));
  ASSERT_EQ(Run().status, 0);
  const std::string table =
      CostTableBytes({System("2:236/100.0", 2.00, 1.00), System("2:236/200.0", 0.60, 0.30)});
  folder.Write("DIALFEE.SET", table);
  folder.Write("DIALFEE.CFG", DialfeeConfig("FAKE\\", "FAKE\\FD.LOG"));
  RunOptions options;
  options.folder = folder.path();
  options.args = {"NOSCREEN"};
  options.fakeTime = "1998-03-09 10:00:00";
  RunResult r = RunDialfee(options);
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string results = folder.Read("FDRESULT.TXT");
  EXPECT_NE(results.find("Number of Calls                   : 7\r\n"), std::string::npos)
      << results;
  EXPECT_NE(results.find("Recorded times you were CONNECTED : 6\r\n"), std::string::npos)
      << results;

  // The same as one line holding both histories and both logs.
  E2eFolder single;
  single.Write("DIALFEE.SET", table);
  single.Write("DIALFEE.CFG", DialfeeConfig(".\\", ".\\FD.LOG"));
  single.Write("OUTBOUND.HIS", History(1, 3) + History(2, 5));
  single.Write("FD.LOG", Log(1, 4) + Log(2, 6));
  options.folder = single.path();
  r = RunDialfee(options);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(results, single.Read("FDRESULT.TXT"));
}

}  // namespace
