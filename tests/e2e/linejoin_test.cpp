// Whole runs of linejoin in temporary folders: the first start and its setup, combining
// runs, their failures, and dialfee pricing the combined files.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "tests/e2e/e2e_support.h"
#include "tests/e2e/reliability_support.h"
#include "tests/e2e/tmux_support.h"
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

/// The lines after kSaved for line n's history and log, each at its absolute path when the
/// setup ends, missing.
std::string MissingHistory(int n, const std::string& path) {
  return "linejoin: line " + std::to_string(n) + "'s history " + path +
         " does not exist yet; a combining run ends on it\n";
}
std::string MissingLog(int n, const std::string& path) {
  return "linejoin: line " + std::to_string(n) + "'s log " + path +
         " does not exist yet; a combining run leaves it out\n";
}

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

/// Call i of a line: two a day from 5 March 1998 on, at 10 and 11 o'clock and 7 x line
/// minutes, so each line's history is in time order and the lines' calls interleave.
HistoryRecord LineCall(int line, int i) {
  return Call(5 + i / 2, 3, 1998, 10 + i % 2, 7 * line, 2, 236,
              static_cast<std::uint16_t>(line * 100), 50);
}

std::string History(int line, int count) {
  std::vector<HistoryRecord> records;
  for (int i = 0; i < count; ++i) records.push_back(LineCall(line, i));
  return HistoryBytes(records);
}

/// The history that joins lines in time order: the calls given as line and index.
std::string Joined(const std::vector<std::pair<int, int>>& calls) {
  std::vector<HistoryRecord> records;
  for (const auto& [line, i] : calls) records.push_back(LineCall(line, i));
  return HistoryBytes(records);
}

/// Lines 1 and 2 with 3 and 5 calls, joined in time order.
const std::vector<std::pair<int, int>> kThreeAndFive = {{1, 0}, {2, 0}, {1, 1}, {2, 1},
                                                        {1, 2}, {2, 2}, {2, 3}, {2, 4}};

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
  // None of the lines' files is there yet.
  const std::string& f = folder.path();
  EXPECT_EQ(r.out, kSaved + MissingHistory(1, f + "/LINE1/OUTB01.HIS") +
                       MissingLog(1, f + "/LINE1/FD01.LOG") +
                       MissingHistory(2, f + "/LINE2/OUTB02.HIS") +
                       MissingLog(2, f + "/LINE2/FD02.LOG"));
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
  EXPECT_EQ(folder.Read("fake/outbound.his"), Joined(kThreeAndFive));
  EXPECT_EQ(folder.Read("fake/fd.log"), Log(1, 10) + Log(2, 20));
}

TEST_F(LinejoinTest, EverySetupThatSavedEndsWithALineOnWhatToDoNext) {
  // The first start's setup to its end: the notice, the message, then the fields kept.
  RunResult r = Run({}, "x\r\r\r\r\r");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(folder.Read("DIALFEE.CML"), CmlText({}, {}, "1", "n/a"));
  EXPECT_EQ(r.out, kSaved + MissingHistory(1, folder.path() + "/n/a") +
                       MissingLog(1, folder.path() + "/n/a"));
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

// The setup takes any path; one that names nothing is said after the saved line, with what
// a combining run then does, and the run does just that.
TEST_F(LinejoinTest, TheSetupNamesEveryLinesFileThatDoesNotExist) {
  folder.Write("DIALFEE.CML", CmlText({}, {}, "1", "n/a"));
  folder.Write("line1/outb01.his", History(1, 2));
  folder.Write("line1/fd01.log", Log(1, 2));
  folder.Write("line2/fd02.log", Log(2, 2));
  folder.Write("line3/outb03.his", History(3, 1));
  folder.Write("fake/.keep", "");
  // Line 2's history mistyped; line 3's log in a folder that is not there.
  const std::string keys = "\r" + Replace("n/a", "FAKE\\") + Replace("1", "3") +
                           Replace("n/a", "line1/FD01.LOG") + Replace("n/a", "LINE2\\FD02.LOG") +
                           Replace("n/a", "LINE9\\FD03.LOG") + Replace("n/a", "LINE1\\OUTB01.HIS") +
                           Replace("n/a", "LINE2\\OUTBOND.HIS") +
                           Replace("n/a", "LINE3\\OUTB03.HIS");
  RunResult r = Run({"setup"}, keys);
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string& f = folder.path();
  EXPECT_EQ(r.out, kSaved + MissingHistory(2, f + "/line2/OUTBOND.HIS") +
                       MissingLog(3, f + "/LINE9/FD03.LOG"));
  EXPECT_EQ(r.err, "");

  // A combining run ends on the missing history...
  r = Run();
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_EQ(r.err, "linejoin: " + f + "/line2/OUTBOND.HIS: does not exist\nRuntime error 2\n");
  EXPECT_FALSE(folder.Exists("fake/outbound.his"));
  // ...and, the history there, leaves the missing log out.
  folder.Write("line2/outbond.his", History(2, 1));
  r = Run();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Combining line 3 -> LINE9\\FD03.LOG\nDos error !!!\n"), std::string::npos)
      << r.out;
  EXPECT_EQ(folder.Read("fake/fd.log"), Log(1, 2) + Log(2, 2));
  EXPECT_EQ(folder.Read("fake/outbound.his").size(), 4 * kHistoryRecordSize);

  // With every file there the setup adds nothing to the saved line.
  folder.Write("line9/fd03.log", Log(3, 1));
  r = Run({"setup"}, "\r\r\r\r\r\r\r\r\r\r");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, kSaved);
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
  // The histories in time order, the logs line after line.
  const std::string history = Joined(kThreeAndFive);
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
  // The same history for three lines: each time three times, the lines' records in turn.
  EXPECT_EQ(folder.Read("fake/outbound.his"),
            Joined({{1, 0}, {1, 0}, {1, 0}, {1, 1}, {1, 1}, {1, 1}}));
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
  const std::string history =
      Joined({{1, 0}, {2, 0}, {3, 0}, {1, 1}, {2, 1}, {3, 1}, {1, 2}, {3, 2}, {3, 3}});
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

/// Whether a name starting with prefix is created in the folder that inotify watches, before
/// run ends (or a minute passes).
bool AwaitCreated(int inotify, const std::string& prefix, const reliability::Child& run) {
  alignas(inotify_event) char buffer[4096];
  for (int waited = 0; waited < 60000; waited += 20) {
    pollfd ready{inotify, POLLIN, 0};
    if (poll(&ready, 1, 20) > 0) {
      const ssize_t n = read(inotify, buffer, sizeof buffer);
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if (event->len > 0 && std::string(event->name).starts_with(prefix)) return true;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
      continue;
    }
    if (run.Ended()) return false;
  }
  return false;
}

// The combining run had no signal handlers: SIGTERM once the combined history had its
// temporary name (".outbound.his.a1B2c3", given when it is complete, before the log is
// flushed and named) ended the run by the signal and left the copies in the fake folder. The
// run is stopped as soon as that name appears, so the signal finds it there. The fake folder
// holds fresh temporaries of other runs, which the log's sweep for old ones looks at before
// the renames; a run that got past the renames first is tried again with four times as
// many. Either pair may stand then, never a new history beside the former log.
TEST_F(LinejoinTest, SigtermWhileTheCombinedFilesAreNamedLeavesAWholePairAndNoCopy) {
  const std::string fake = folder.path() + "/fake";
  const std::string history = History(1, 100) + History(2, 100);
  const std::string log = Log(1, 20000) + Log(2, 20000);
  TwoLines(100, 100, Log(1, 20000), Log(2, 20000));
  std::vector<std::string> others = kPair;
  bool signalled = false;
  for (int fresh = 1000; fresh <= 64000 && !signalled; fresh *= 4) {
    for (int n = static_cast<int>(others.size()) - 3; n < fresh; ++n) {
      const std::string name = ".fd.log.y" + std::to_string(100000 + n).substr(1);
      folder.Write("fake/" + name, "");
      others.push_back(name);
    }
    std::sort(others.begin(), others.end());
    const std::string formerHistory = History(3, 2);
    const std::string formerLog = Log(3, 2);
    folder.Write("fake/outbound.his", formerHistory);
    folder.Write("fake/fd.log", formerLog);
    const int inotify = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    ASSERT_GE(inotify, 0);
    ASSERT_GE(inotify_add_watch(inotify, fake.c_str(), IN_CREATE | IN_MOVED_TO), 0);
    reliability::Launch launch;
    launch.program = LINEJOIN_BIN;
    launch.folder = folder.path();
    reliability::Child run(launch);
    const bool named = AwaitCreated(inotify, ".outbound.his.", run);
    close(inotify);
    if (named && run.Stop()) {
      const std::vector<std::string> names = FakeFolder();
      signalled = std::any_of(names.begin(), names.end(), [](const std::string& name) {
        return name.starts_with(".outbound.his.");
      });
    }
    if (signalled) run.Signal(SIGTERM);
    run.Signal(SIGCONT);
    const RunResult r = run.Wait();
    if (!signalled) {
      ASSERT_EQ(r.status, 0) << r.err;  // over before the stop
      continue;
    }
    EXPECT_EQ(r.status, 128 + SIGTERM) << r.err;
    EXPECT_EQ(FakeFolder(), others);
    const std::string historyLeft = folder.Read("fake/outbound.his");
    const std::string logLeft = folder.Read("fake/fd.log");
    const bool former = historyLeft == formerHistory && logLeft == formerLog;
    const bool combined = historyLeft == history && logLeft == log;
    EXPECT_TRUE(former || combined)
        << "history " << historyLeft.size() << " bytes, log " << logLeft.size() << " bytes";
  }
  EXPECT_TRUE(signalled) << "every run was past the renames before the stop";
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

  // The same as one line that made the calls of both in time order, with both logs.
  E2eFolder single;
  single.Write("DIALFEE.SET", table);
  single.Write("DIALFEE.CFG", DialfeeConfig(".\\", ".\\FD.LOG"));
  single.Write("OUTBOUND.HIS", Joined(kThreeAndFive));
  single.Write("FD.LOG", Log(1, 4) + Log(2, 6));
  options.folder = single.path();
  r = RunDialfee(options);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(results, single.Read("FDRESULT.TXT"));
}

/// The Recent Week of dialfee in folder: the analyser's table as the terminal shows it.
std::string RecentWeekPane(const E2eFolder& folder) {
  TmuxSession tmux(folder.path());
  tmux.Start(DIALFEE_BIN);
  tmux.WaitFor("M a i n   M e n u");
  tmux.Keys({"F5"});
  tmux.WaitFor("Analyser Tools");
  tmux.Keys({"F4"});
  tmux.WaitFor(" Mail Activities of recent week ");
  const std::string pane = tmux.WaitFor("Online time");
  tmux.Keys({"Escape"});
  tmux.WaitFor("Analyser Tools");
  tmux.Keys({"Escape"});
  tmux.WaitFor("M a i n   M e n u");
  tmux.Keys({"F6"});
  tmux.WaitFor("EXITED:0");
  return pane;
}

std::string TextLine(const std::string& text, const std::string& label) {
  const std::size_t at = text.find(label);
  return at == std::string::npos ? "" : text.substr(at, text.find('\r', at) - at);
}

// The demo's calls shared out over three lines (every third call to each, every third day
// of the log to each) and joined again give what the single line gives: the calls in time
// order, so the same mail days, averages per day, Recent Week and total.
TEST_F(LinejoinTest, TheDemoSplitIntoThreeLinesAndJoinedGivesTheSingleLineFigures) {
  if (!HaveProgram("faketime")) GTEST_SKIP() << "faketime is not installed";
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  E2eFolder single;
  single.CopyDemo();
  const std::string history = single.Read("OUTBOUND.HIS");
  const std::string log = single.Read("FD.LOG");
  ASSERT_EQ(history.size() % kHistoryRecordSize, 0u);
  std::string lineHistories[3];
  for (std::size_t at = 0, i = 0; at < history.size(); at += kHistoryRecordSize, ++i) {
    lineHistories[i % 3] += history.substr(at, kHistoryRecordSize);
  }
  // The log's days begin with a dated header line of dashes.
  std::string lineLogs[3];
  int day = -1;
  for (std::size_t at = 0; at < log.size();) {
    const std::size_t end = log.find('\n', at);
    const std::string line = log.substr(at, end == std::string::npos ? end : end + 1 - at);
    if (line.rfind("----------", 0) == 0) ++day;
    lineLogs[static_cast<std::size_t>(std::max(day, 0) % 3)] += line;
    at = end == std::string::npos ? log.size() : end + 1;
  }
  for (int n = 1; n <= 3; ++n) {
    const std::string number = "0" + std::to_string(n);
    folder.Write("line" + std::to_string(n) + "/outb" + number + ".his", lineHistories[n - 1]);
    folder.Write("line" + std::to_string(n) + "/fd" + number + ".log", lineLogs[n - 1]);
  }
  folder.Write(
      "DIALFEE.CML",
      CmlText({"LINE1\\FD01.LOG", "LINE2\\FD02.LOG", "LINE3\\FD03.LOG"},
              {"LINE1\\OUTB01.HIS", "LINE2\\OUTB02.HIS", "LINE3\\OUTB03.HIS"}, "3", "FAKE\\"));
  folder.Write("fake/.keep", "");
  const RunResult joined = Run();
  ASSERT_EQ(joined.status, 0) << joined.err;
  // The demo's calls are in time order with no two in the same minute: the joined history
  // is the demo's own.
  EXPECT_TRUE(folder.Read("fake/outbound.his") == history) << "not the demo's history";
  EXPECT_EQ(folder.Read("fake/fd.log").size(), log.size());

  std::string config = single.Read("DIALFEE.CFG");
  for (const auto& [from, to] :
       {std::pair<std::string, std::string>{"=> .\\FD.LOG\r\n", "=> FAKE\\FD.LOG\r\n"},
        {"=> .\\\r\n", "=> FAKE\\\r\n"}}) {
    const std::size_t at = config.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    config.replace(at, from.size(), to);
  }
  folder.Write("DIALFEE.CFG", config);
  folder.Write("DIALFEE.SET", single.Read("DIALFEE.SET"));
  const std::string when = "1998-04-01 10:00:00";
  for (const E2eFolder* f : {&single, &folder}) {
    const RunResult r = RunDialfeeAt(*f, "NOSCREEN", when);
    ASSERT_EQ(r.status, 0) << r.err;
  }
  const std::string expected = single.Read("FDRESULT.TXT");
  const std::string results = folder.Read("FDRESULT.TXT");
  for (const char* label :
       {"Time covering", "Number of Calls", "Number of mail days", "Average number of calls",
        "Average received", "Average sent", "CONNECTED", "BUSY etc", "Total charge is"}) {
    SCOPED_TRACE(label);
    EXPECT_NE(TextLine(expected, label), "");
    EXPECT_EQ(TextLine(results, label), TextLine(expected, label));
  }
  EXPECT_EQ(results, expected);
  EXPECT_EQ(RecentWeekPane(folder), RecentWeekPane(single));
}

}  // namespace
