// The log scan: counting by columns, the two variants, their windows, waits and halts.
#include "mailer/log_scan.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <random>
#include <string>
#include <vector>

#include "core/block_reader.h"
#include "core/clock.h"
#include "core/file_errors.h"
#include "core/line_ends.h"
#include "core/open_shared.h"
#include "core/processors.h"
#include "run/run_state.h"
#include "screen/backend.h"
#include "screen/headless.h"
#include "tests/support/test_support.h"

namespace {

// The prefix holds no "/", and the cases rely on that: a line's speed ends at its first "/", so a
// prefix with one in it would hide the speed.
constexpr const char* kPrefix = "+ 14:23:11  ";  // 12 characters: the word starts at column 13

struct LineCase {
  std::string line;
  double connected;
  double failed;
  double speed;
  double handshakes;
};

TEST(CountLogLineTest, CountsByColumns) {
  const std::string p = kPrefix;
  // With the prefix, CONNECT fills columns 13 to 19 and the speed starts at column 21, so
  // "28800/ARQ" gives 28800 and "1152000/V42" is cut to 115200. In "CONNECT/ARQ" the "/" is at
  // column 20, and in the dated line at column 5; both lie before the speed, so the call counts
  // but adds no speed. The case with zero bytes needs its length spelled out, since a string made
  // from a plain literal would end at the first zero.
  const LineCase cases[] = {
      {p + "CONNECT 28800/ARQ", 1, 0, 28800, 0},
      {p + "CONNECT 115200/V42", 1, 0, 115200, 0},
      {p + "CONNECT 1152000/V42", 1, 0, 115200, 0},   // at most six characters
      {p + "CONNECT 28800", 1, 0, 0, 0},              // no "/" at all
      {p + "CONNECT/ARQ", 1, 0, 0, 0},                // first "/" before column 21
      {p + "CONNECT 28800V/ARQ", 1, 0, 0, 0},         // bad number
      {p + "CONNECT 28800 /ARQ", 1, 0, 0, 0},         // a trailing blank is bad too
      {"+ 05/03/98  CONNECT 28800/ARQ", 1, 0, 0, 0},  // the line's first "/" counts
      {p + "CONNECT", 1, 0, 0, 0},
      {p + "CONNEC", 0, 0, 0, 0},
      {p + "connect 28800/ARQ", 0, 0, 0, 0},
      {p + " CONNECT 28800/ARQ", 0, 0, 0, 0},
      {p + "BUSY", 0, 1, 0, 0},
      {"+ 14:23:11 BUSY", 0, 0, 0, 0},    // column 12
      {"+ 14:23:11   BUSY", 0, 0, 0, 0},  // column 14
      {p + "BUS", 0, 0, 0, 0},
      {p + "NO ANSWER", 0, 1, 0, 0},
      {p + "NO ANSWE", 0, 0, 0, 0},
      {p + "VOICE", 0, 1, 0, 0},
      {p + "busy", 0, 0, 0, 0},
      {"! 14:23:11  Session handshake failure", 0, 0, 0, 1},
      {"! 14:23:11  Session handshake failur", 0, 0, 0, 0},
      {"! 14:23:11  session handshake failure", 0, 0, 0, 0},
      {"", 0, 0, 0, 0},
      {std::string("+ 14:23:11\0\0CONNECT 9600/ARQ", 29), 1, 0, 9600, 0},
  };
  for (const LineCase& c : cases) {
    LogCounts counts;
    counts.speedSum = 1;  // the counter adds to what is there
    CountLogLine(c.line, &counts);
    EXPECT_EQ(counts.connectedCalls, c.connected) << c.line;
    EXPECT_EQ(counts.failedCalls, c.failed) << c.line;
    EXPECT_EQ(counts.speedSum, 1 + c.speed) << c.line;
    EXPECT_EQ(counts.handshakeFailures, c.handshakes) << c.line;
  }
}

class LogScanTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    TheSettings().logFile = "FD.LOG";
  }
  static std::string Lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
  }
  int OneSecondWaits() const {
    int n = 0;
    for (int ms : delays) n += ms == 1000;
    return n;
  }
  void FailEveryOpen() {
    TestOs().files.openShared = [](const std::string&) {
      errno = EACCES;
      return -1;
    };
  }
};

// Adds up to 3 connections with speeds 28800 + 33600 + 14400 = 76800, 5 failed dials (BUSY twice,
// NO ANSWER, VOICE and the BUSY set between zero bytes) and 1 handshake failure. The tests have
// these totals written in, so a changed line here means changing them as well.
const std::vector<std::string>& SampleLog() {
  static const std::vector<std::string> lines = {
      std::string(kPrefix) + "BUSY",
      std::string(kPrefix) + "CONNECT 28800/ARQ/V42BIS",
      "= 14:23:40  Session with 2:236/100.0",
      std::string(kPrefix) + "NO ANSWER",
      std::string(kPrefix) + "VOICE",
      std::string(kPrefix) + "CONNECT 33600/ARQ",
      "! 14:25:00  Session handshake failure",
      std::string("+ 14:26:00\0\0BUSY \0\0", 19),
      std::string(kPrefix) + "CONNECT 14400/ARQ",
      std::string(kPrefix) + "BUSY",
  };
  return lines;
}

TEST_F(LogScanTest, BatchCountsEveryLine) {
  dir->Write("FD.LOG", Lines(SampleLog()));
  const LogCounts counts = ScanLogBatch();
  EXPECT_EQ(counts.connectedCalls, 3);
  EXPECT_EQ(counts.failedCalls, 5);
  EXPECT_EQ(counts.speedSum, 28800 + 33600 + 14400);
  EXPECT_EQ(counts.handshakeFailures, 1);
  EXPECT_EQ(OneSecondWaits(), 0);
  EXPECT_EQ(Row(1), std::string(80, ' '));  // nothing drawn
}

TEST_F(LogScanTest, LongLineIsCutAndItsRestSkipped) {
  // 300 characters: a "/" past column 255 is not seen, and the rest after the cut is not a
  // line of its own (it would count as BUSY).
  std::string longLine = std::string(kPrefix) + "CONNECT 28800";
  longLine += std::string(255 - longLine.size(), 'x');
  longLine += std::string(kPrefix) + "BUSY/ARQ";
  longLine += std::string(300 - longLine.size(), 'y');
  ASSERT_EQ(longLine.size(), 300u);
  dir->Write("FD.LOG", Lines({longLine, std::string(kPrefix) + "VOICE"}));
  const LogCounts counts = ScanLogBatch();
  EXPECT_EQ(counts.connectedCalls, 1);
  EXPECT_EQ(counts.speedSum, 0);
  EXPECT_EQ(counts.failedCalls, 1);
}

TEST_F(LogScanTest, LogWithoutFinalLineEndCountsItsLastLine) {
  dir->Write("FD.LOG", std::string(kPrefix) + "BUSY\n" + kPrefix + "CONNECT 2400/X");
  const LogCounts counts = ScanLogBatch();
  EXPECT_EQ(counts.failedCalls, 1);
  EXPECT_EQ(counts.speedSum, 2400);
}

TEST_F(LogScanTest, EmptyLogWaitsOneSecondInBothVariants) {
  dir->Write("FD.LOG", "");
  ScanLogBatch();
  EXPECT_EQ(OneSecondWaits(), 1);
  delays.clear();
  const LogCounts counts = ScanLogScreen();
  EXPECT_EQ(OneSecondWaits(), 1);
  EXPECT_EQ(counts.connectedCalls, 0);
  EXPECT_EQ(counts.failedCalls, 0);
  EXPECT_EQ(counts.speedSum, 0);
  EXPECT_EQ(Text(20, 20, 1), " ");  // the bar stays empty
}

TEST_F(LogScanTest, EmptyLogShowsItsWindowsWhileItWaits) {
  dir->Write("FD.LOG", "");
  auto* headless = dynamic_cast<HeadlessBackend*>(CurrentBackend());
  ASSERT_NE(headless, nullptr);
  std::vector<std::string> shownDuringWait;
  TestOs().time.delay = [&](int ms) {
    delays.push_back(ms);
    shownDuringWait = {headless->ShownText(25, 10, 31), headless->ShownText(18, 19, 44)};
  };
  ScanLogScreen();
  ASSERT_EQ(OneSecondWaits(), 1);
  EXPECT_EQ(shownDuringWait[0], Text(25, 10, 31)) << "the Wait window";
  EXPECT_EQ(shownDuringWait[1], Text(18, 19, 44)) << "the progress window";
  EXPECT_EQ(shownDuringWait[1].substr(0, 2), "\xDA\xC4");
}

TEST_F(LogScanTest, ScreenVariantDrawsItsWindowsAndFullBar) {
  TheSettings().logFile = "fd.log";
  dir->Write("FD.LOG", Lines(SampleLog()));  // found without regard to case
  const LogCounts counts = ScanLogScreen();
  EXPECT_EQ(OpenWindowCount(), 2);
  EXPECT_EQ(Text(37, 10, 6), " Wait ");
  EXPECT_TRUE(Blink(37, 10));
  EXPECT_EQ(Fore(37, 10), 4);
  EXPECT_EQ(Back(37, 10), 7);
  EXPECT_EQ(Text(30, 12, 21), "Analyzing FD log file");
  EXPECT_EQ(Fore(30, 12), 4);
  EXPECT_FALSE(Blink(30, 12));
  EXPECT_EQ(Text(37, 13, 6), "fd.log");
  EXPECT_EQ(Fore(37, 13), 4);
  EXPECT_EQ(Back(26, 11), 7);
  EXPECT_EQ(CellAt(18, 19).ch, 218);  // single frame of the bar window
  EXPECT_EQ(Fore(18, 19), 7);
  EXPECT_EQ(Back(18, 19), 0);
  EXPECT_EQ(Text(20, 20, 41), std::string(40, '\xDB') + " ");
  EXPECT_EQ(Fore(20, 20), 1);
  EXPECT_EQ(Back(59, 20), 1);
  EXPECT_EQ(counts.connectedCalls, 3);
  EXPECT_EQ(counts.failedCalls, 5);
  EXPECT_EQ(OneSecondWaits(), 0);
}

TEST_F(LogScanTest, MissingLogEndsWithItsNameOnAClearedScreen) {
  PutText(1, 5, 7, 0, "left over");
  EXPECT_EQ(ExitStatusOf([] { ScanLogBatch(); }), 0);
  EXPECT_EQ(Text(1, 1, 23), "FD.LOG does not exist  ");
  EXPECT_EQ(Text(1, 5, 9), std::string(9, ' '));
  TheSettings().logFile = "C:\\FD\\MISSING.LOG";
  EXPECT_EQ(ExitStatusOf([] { ScanLogScreen(); }), 0);
  EXPECT_EQ(Text(1, 1, 33), "C:\\FD\\MISSING.LOG does not exist ");
  EXPECT_EQ(OpenWindowCount(), 0);
}

TEST_F(LogScanTest, LockedLogHaltsAfterTheRetries) {
  dir->Write("FD.LOG", Lines(SampleLog()));
  FailEveryOpen();
  EXPECT_EQ(ExitStatusOf([] { ScanLogScreen(); }), 0);
  EXPECT_EQ(Text(1, 1, 45), "HALTED - DOS error - No Problem with DIALFEE ");
  // Ten pauses of 10 ms lie between eleven tries to open the file.
  EXPECT_EQ(delays, std::vector<int>(10, 10));
  delays.clear();
  EXPECT_EQ(ExitStatusOf([] { ScanLogBatch(); }), 0);
  EXPECT_EQ(Text(1, 1, 46), "HALTED - Dos error - No problems with DIALFEE ");
  EXPECT_EQ(delays, std::vector<int>(10, 10));
}

// The screen variant reads the log once: a lock taken after its open does not halt it.
TEST_F(LogScanTest, ScreenVariantOpensTheLogOnce) {
  dir->Write("FD.LOG", Lines(SampleLog()));
  int opens = 0;
  TestOs().files.openShared = [&opens](const std::string& path) {
    if (++opens == 1) return ::open(path.c_str(), O_RDONLY);
    errno = EBUSY;
    return -1;
  };
  const LogCounts counts = ScanLogScreen();
  EXPECT_EQ(opens, 1);
  EXPECT_EQ(counts.connectedCalls, 3);
  EXPECT_EQ(counts.failedCalls, 5);
  EXPECT_EQ(Text(20, 20, 41), std::string(40, '\xDB') + " ");
}

// The bar measures the bytes read: a log whose first half holds a few long lines and whose
// second half many short ones shows about half the bar when its first half has been read.
// It is seen at each block read, made here (one processor: no reading ahead).
TEST_F(LogScanTest, ScreenVariantBarFollowsTheBytesRead) {
  const std::size_t half = 2 * BlockReader::kBlockSize;
  std::string log;
  while (log.size() < half) {
    std::string line = std::string(kPrefix) + "BUSY ";
    line += std::string(std::min<std::size_t>(2000, half - log.size() - 2 - line.size()), 'x');
    log += line + "\r\n";
  }
  ASSERT_EQ(log.size(), half);
  const std::string shortLine = std::string(kPrefix) + "VOICE\r\n";
  while (log.size() < 2 * half) log += shortLine;
  dir->Write("FD.LOG", log);
  std::vector<int> barAtRead;
  TestOs().files.read = [this, &barAtRead](int fd, void* data, std::size_t size) -> ssize_t {
    const std::string bar = Text(20, 20, 40);
    barAtRead.push_back(static_cast<int>(std::count(bar.begin(), bar.end(), '\xDB')));
    return ::read(fd, data, size);
  };
  cpu_set_t saved;
  ASSERT_EQ(sched_getaffinity(0, sizeof saved, &saved), 0);
  cpu_set_t one;
  CPU_ZERO(&one);
  int first = 0;
  while (!CPU_ISSET(first, &saved)) ++first;
  CPU_SET(first, &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  const LogCounts counts = ScanLogScreen();
  ASSERT_EQ(sched_setaffinity(0, sizeof saved, &saved), 0);
  TestOs().files.read = nullptr;
  // One pass: the reads of blocks 1 to 4, each after the blocks before it were counted
  // (less the line that goes on into the next block), then the end.
  ASSERT_GE(barAtRead.size(), 5u) << testing::PrintToString(barAtRead);
  EXPECT_LE(barAtRead.size(), 6u) << testing::PrintToString(barAtRead);
  for (std::size_t block = 0; block < 4; ++block) {
    EXPECT_GE(barAtRead[block], 10 * static_cast<int>(block) - 1) << block;
    EXPECT_LE(barAtRead[block], 10 * static_cast<int>(block)) << block;
  }
  EXPECT_TRUE(std::is_sorted(barAtRead.begin(), barAtRead.end()));
  EXPECT_EQ(Text(20, 20, 41), std::string(40, '\xDB') + " ");
  EXPECT_EQ(counts.failedCalls, static_cast<double>(std::count(log.begin(), log.end(), '\n')));
}

// A Ctrl-Z ends the lines before the end of the file, and with them the pass: the bar is full.
TEST_F(LogScanTest, ScreenVariantBarIsFullAtACtrlZ) {
  dir->Write("FD.LOG", Lines(SampleLog()) + "\x1a" + std::string(5000, 'x'));
  const LogCounts counts = ScanLogScreen();
  EXPECT_EQ(Text(20, 20, 41), std::string(40, '\xDB') + " ");
  EXPECT_EQ(counts.failedCalls, 5);
}

// The log split into lines byte by byte and each counted alone.
LogCounts CountedLineByLine(std::string_view bytes) {
  LogCounts counts;
  std::size_t pos = 0;
  // Byte 26 is Ctrl-Z, which ends the text wherever it stands; neither it nor anything after it is
  // counted.
  while (pos < bytes.size() && bytes[pos] != 26) {
    std::size_t end = pos;
    while (end < bytes.size() && bytes[end] != '\n' && bytes[end] != '\r' && bytes[end] != 26) {
      ++end;
    }
    CountLogLine(bytes.substr(pos, std::min(end - pos, kLogLineLength)), &counts);
    // Steps over one line-end byte, but stays on a Ctrl-Z so that the outer loop stops there.
    pos = end < bytes.size() && bytes[end] != 26 ? end + 1 : end;
    // CR LF is one line end. For "\r\r\n" the first CR ends the line, and the CR LF after it ends
    // an empty line, which counts nothing.
    if (end < bytes.size() && bytes[end] == '\r' && pos < bytes.size() && bytes[pos] == '\n') ++pos;
  }
  return counts;
}

// A log of several blocks mixing the words at and beside column 13, odd speeds (whose sum
// depends on its order), long lines and every kind of line end: both variants, with the
// vector code and without, count what counting line by line counts, to the last bit.
TEST_F(LogScanTest, EveryVariantCountsAsLineByLine) {
  std::mt19937 random(1998);
  const std::vector<std::string> words = {
      "CONNECT 28800/ARQ",
      "CONNECT 115200/V42",
      "CONNECT 2400",
      "CONNECT 12.5/X",
      "CONNECT 0.1/",
      "CONNECT 9999999/",
      "CONNECT 3e2/",
      "CONNECT 14400 /",
      "CONNECTED",
      "BUSY",
      "BUSYX",
      "BUS",
      "NO ANSWER",
      "NO ANSWE",
      "VOICE",
      "VOIC",
      "connect 2400/",
      "Session handshake failure",
      "Session handshake failur",
      "Session with 2:236/100.0",
      "Dialing 2:236/100",
      "CONNECT 28800 and some words before the slash/ARQ",
      "CONNECT 2400" + std::string(240, 'q') + "/ past the cut"};
  const std::vector<std::string> prefixes = {
      kPrefix, "+ 14:23:11 ", "+ 14:23:11   ", std::string("+ 1/:23:11\0\0", 12), "", "x"};
  const std::vector<std::string> ends = {"\r\n", "\r\n", "\r\n", "\n", "\r", "\n\r", "\r\r\n"};
  std::string log;
  while (log.size() < 3 * BlockReader::kBlockSize) {
    std::string line = prefixes[random() % prefixes.size()] + words[random() % words.size()];
    if (random() % 50 == 0) line += std::string(random() % 400, '/');
    log += line + ends[random() % ends.size()];
  }
  log += std::string(kPrefix) + "BUSY\x1a" + kPrefix + "BUSY\r\n";  // nothing after a Ctrl-Z
  dir->Write("FD.LOG", log);
  const LogCounts expected = CountedLineByLine(log);
  ASSERT_GT(expected.connectedCalls, 100);
  for (const bool vector : {true, false}) {
    SetVectorCodeForTest(vector);
    const LogCounts batch = ScanLogBatch();
    const LogCounts screen = ScanLogScreen();
    for (const LogCounts& counts : {batch, screen}) {
      EXPECT_EQ(counts.connectedCalls, expected.connectedCalls) << vector;
      EXPECT_EQ(counts.failedCalls, expected.failedCalls) << vector;
      EXPECT_EQ(counts.speedSum, expected.speedSum) << vector;
      EXPECT_EQ(counts.handshakeFailures, expected.handshakeFailures) << vector;
    }
  }
}

// A log large enough to be cut into parts counted side by side gives the counts of one
// pass: with whole speeds (summed by parts), with fractional ones in the later parts
// (whose sum depends on the order: counted again in order), and with a Ctrl-Z in the first
// part (nothing after it counts). The reads come from more than one descriptor: the log
// was cut.
TEST_F(LogScanTest, LogCutIntoPartsCountsAsOnePass) {
  if (UsableProcessors() < 2) GTEST_SKIP() << "the log is cut only on two processors or more";
  std::mt19937 random(28);
  const std::vector<std::string> words = {
      "CONNECT 28800/ARQ",         "CONNECT 115200/V42", "BUSY",      "NO ANSWER", "VOICE",
      "Session handshake failure", "Dialing 2:236/100",  "NO CARRIER"};
  const std::vector<std::string> ends = {"\r\n", "\r\n", "\n", "\r"};
  std::string whole;
  while (whole.size() < 4 * LineParts::kMinimumPartBytes + 1000) {
    std::string line = std::string(kPrefix) + words[random() % words.size()];
    if (random() % 500 == 0) line += std::string(300, 'x');
    whole += line + ends[random() % ends.size()];
  }
  std::string fractional = whole;
  for (std::size_t at = fractional.size() / 3; at < fractional.size(); at += 300007) {
    const std::size_t start = fractional.find('\n', at) + 1;
    fractional.insert(start, std::string(kPrefix) + "CONNECT 0.1/ARQ\r\n");
  }
  std::string ctrlZ = whole;
  ctrlZ[ctrlZ.find('\n', LineParts::kMinimumPartBytes / 2) + 1] = '\x1a';
  for (const std::string* log : {&whole, &fractional, &ctrlZ}) {
    dir->Write("FD.LOG", *log);
    const LogCounts expected = CountedLineByLine(*log);
    ASSERT_GT(expected.connectedCalls, 1000);
    LogCounts batch;
    LogCounts screen;
    {
      ReadDescriptors descriptors;
      batch = ScanLogBatch();
      EXPECT_GE(descriptors.count(), 2u);
      descriptors.clear();
      screen = ScanLogScreen();
      EXPECT_GE(descriptors.count(), 2u);
    }
    for (const LogCounts& counts : {batch, screen}) {
      EXPECT_EQ(counts.connectedCalls, expected.connectedCalls) << log->size();
      EXPECT_EQ(counts.failedCalls, expected.failedCalls) << log->size();
      EXPECT_EQ(counts.speedSum, expected.speedSum) << log->size();
      EXPECT_EQ(counts.handshakeFailures, expected.handshakeFailures) << log->size();
    }
    EXPECT_EQ(Text(20, 20, 41), std::string(40, '\xDB') + " ");
  }
}

// A read that fails after the first block, while the lines are counted on their own
// thread, ends the program with the read error once the caller waits for the count.
TEST_F(LogScanTest, ReadErrorOnTheCountingThreadEndsTheRun) {
  dir->Write("FD.LOG", Lines(SampleLog()));
  std::atomic<int> reads = 0;
  TestOs().files.read = [&reads](int fd, void* data, std::size_t size) -> ssize_t {
    if (reads++ == 0) return ::read(fd, data, size);
    errno = EIO;
    return -1;
  };
  BackgroundLogScan scan;
  scan.Start();  // the first block is read here
  EXPECT_EQ(ExitStatusOf([&scan] { scan.Finish(); }), kReadError);
  TestOs().files.read = nullptr;
}

}  // namespace
