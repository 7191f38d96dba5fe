// The busy-call chart of the mailer's log.
#include "analyser/busy_calls.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "analyser/analyser_test.h"
#include "core/block_reader.h"
#include "core/file_errors.h"
#include "core/line_ends.h"
#include "core/line_parts.h"
#include "core/processors.h"

namespace {

/// A log line at hh:30:00 whose text from column 13 is event.
std::string LogLineAt(const std::string& hh, const std::string& event) {
  // The hour must be two characters: "+ " fills columns 1-2, the hour 3-4, ":30:00" 5-10 and the
  // blanks 11-12, which puts event at column 13.
  return "+ " + hh + ":30:00  " + event + "\r\n";
}

// With n at 0 the text is empty, so hours without busy calls add nothing to a rebuilt log.
std::string Repeated(int n, const std::string& line) {
  std::string text;
  for (int i = 0; i < n; ++i) text += line;
  return text;
}

class BusyCallTest : public AnalyserTest {};

TEST(CountBusyLineTest, OnlyBusyInColumns13To16CountsByTheHourInColumns3And4) {
  struct Case {
    std::string line;
    int counter;  ///< 1 to 24, 0 when not counted
  } cases[] = {
      {"+ 14:30:00  BUSY", 14},
      {"+ 01:30:00  BUSY", 1},
      {"+ 00:30:00  BUSY", 24},
      {"+ 24:30:00  BUSY", 24},
      {"+ xx:30:00  BUSY", 24},  // not a number: hour 0
      {"+  7:30:00  BUSY", 7},   // leading blank
      {"+ 25:30:00  BUSY", 0},   // no counter: skipped
      {"+ 99:30:00  BUSY", 0},
      {"+ 14:30:00  busy", 0},
      {"+ 14:30:00 BUSY", 0},    // column 12
      {"+ 14:30:00   BUSY", 0},  // column 14
      {"+ 14:30:00  BUS", 0},
      {"+ 14:30:00  NO ANSWER", 0},
      {"+ 14:30:00  BUSY and a very long tail", 14},
      {"", 0},
  };
  for (const Case& c : cases) {
    HourCounters counters{};
    const bool counted = CountBusyLine(c.line, &counters);
    EXPECT_EQ(counted, c.counter != 0) << c.line;
    // For a line that is not counted, c.counter is 0 and equals no h, so the loop then demands
    // that all 24 counters stay 0.
    for (int h = 1; h <= 24; ++h) {
      EXPECT_EQ(counters[static_cast<std::size_t>(h - 1)], h == c.counter ? 1 : 0)
          << c.line << " counter " << h;
    }
  }
}

TEST_F(BusyCallTest, TenBusyLinesDrawTheChartInItsColours) {
  // Ten busy lines at 00, among other lines and lines of more than 40 characters.
  std::string log = Repeated(50, LogLineAt("09", "CONNECT 28800/ARQ"));
  log += Repeated(5, LogLineAt("00", "BUSY"));
  // These lines are longer than kBusyLineLength, but the hour and the word lie within the first 16
  // characters, so they count like the short ones.
  log += Repeated(5, LogLineAt("00", "BUSY" + std::string(60, '.')));
  log += Repeated(20, LogLineAt("10", "busy"));
  // The leading blank moves the word to column 14, so this line must not count.
  log += LogLineAt("11", " BUSY");
  dir->Write("FD.LOG", log);
  // Starts from another pick, so that the 6 checked below must come from the tool.
  TheRunState().analyserPick = 2;
  ASSERT_EQ(UntilKeyWait(ShowBusyCalls), 1);
  EXPECT_EQ(TheRunState().analyserPick, 6);

  EXPECT_EQ(Fore(1, 1), 4);
  EXPECT_EQ(Centred(1, " B u s y "), " B u s y ");
  EXPECT_EQ(Fore(40, 1), 12);
  // Hour 00 goes to counter 24, whose bar stands at column 3 * 24 + 3 = 75. Its height is 18, but
  // rows 3 to 19 hold only 17 cells, and the topmost step is drawn on row 3 again.
  EXPECT_EQ(BarCells(75, 2), 17);
  for (int h = 1; h <= 23; ++h) EXPECT_EQ(BarCells(3 * h + 3, 2), 0) << h;
  // The seventh character checks that nothing follows the six of "100.0%".
  EXPECT_EQ(Text(2, 2, 7), "100.0% ");
  EXPECT_EQ(Text(2, 11, 3), "50%");
  EXPECT_EQ(Text(50, 21, 24), "Based on 10 busy calls  ");
  EXPECT_EQ(Text(50, 22, 24), "Peak is 10 busy calls   ");
  EXPECT_EQ(Centred(24, " Percentage of busy calls "), " Percentage of busy calls ");
  EXPECT_EQ(Fore(40, 24), 12);
  EXPECT_EQ(OpenWindowCount(), 1);
}

TEST_F(BusyCallTest, HalfMarkIsGreenOnBlack) {
  // Counter 14 has 1 against a peak of 100: 1 / 100 * 18 = 0.18 rounds to height 0, so the half
  // mark appears at column 3 * 14 + 3 = 45.
  dir->Write("FD.LOG", Repeated(100, LogLineAt("13", "BUSY")) + LogLineAt("14", "BUSY"));
  ASSERT_EQ(UntilKeyWait(ShowBusyCalls), 1);
  EXPECT_EQ(BarCells(42, 2), 17);
  EXPECT_TRUE(HalfMark(45, 2));
  // The peak's share is 100 of 101 busy calls, 99.0099 percent, shown with one decimal.
  EXPECT_EQ(Text(2, 2, 6), "99.0% ");
}

TEST_F(BusyCallTest, FewerThanTenBusyLinesGiveTheMessage) {
  // The second case has ten busy lines, but hour 30 has no counter, so that line is left out of
  // the total and the message still says 9.
  struct Case {
    std::string log;
    int busy;
  } cases[] = {
      {Repeated(9, LogLineAt("08", "BUSY")), 9},
      {Repeated(9, LogLineAt("08", "BUSY")) + LogLineAt("30", "BUSY"), 9},
      {Repeated(500, LogLineAt("08", "CONNECT 28800/ARQ")), 0},
      {"", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.busy);
    ResetScreenForTest();
    dir->Write("FD.LOG", c.log);
    ASSERT_EQ(UntilKeyWait(ShowBusyCalls), 1);
    EXPECT_EQ(Centred(8, "Log file too little"), "Log file too little");
    EXPECT_EQ(Fore(40, 8), 4);
    EXPECT_EQ(Centred(10, "You must have minimum 10 busy calls"),
              "You must have minimum 10 busy calls");
    EXPECT_EQ(Centred(11, "recorded in the log file to run this feature"),
              "recorded in the log file to run this feature");
    const std::string last = "Present file contains " + std::to_string(c.busy) + " records";
    EXPECT_EQ(Centred(12, last), last);
    EXPECT_EQ(Fore(40, 12), 7);
    // A chart would have "Based on" here; blanks show that only the message was drawn.
    EXPECT_EQ(Text(50, 21, 8), "        ");
  }
}

// A log of several blocks, its lines ending every way, some over 255 characters, and BUSY
// standing at and beside column 13, draws the chart that a short log of the same busy calls
// draws, with the vector code and with the plain loop.
TEST_F(BusyCallTest, LongLogDrawsTheChartOfItsBusyLines) {
  // A fixed seed gives the same log on each run.
  std::mt19937 random(8);
  // "\r\n" stands twice so that about half of the lines end with it.
  const std::string ends[] = {"\r\n", "\r\n", "\n", "\r"};
  const std::string events[] = {
      "BUSY", "BUSY" + std::string(300, 'x'), " BUSY", "BUS", "CONNECT 28800/ARQ", "NO ANSWER"};
  std::string log;
  HourCounters counters{};
  // Three blocks of text make lines run across block borders.
  while (log.size() < 3 * BlockReader::kBlockSize) {
    char hour[3];
    // The hours run from 00 to 26; 25 and 26 have no counter and must be skipped by the expected
    // counts and the chart alike.
    std::snprintf(hour, sizeof hour, "%02d", static_cast<int>(random() % 27));
    std::string line = "+ " + std::string(hour) + ":30:00  " + events[random() % 6];
    // About one line in 40 is cut at a random length, possibly to nothing, so some end before or
    // inside the word.
    if (random() % 40 == 0) line = line.substr(0, random() % line.size());
    // The expected counts come from the line before its end is added, one call per line, without
    // the block reader or the sift.
    CountBusyLine(line, &counters);
    log += line + ends[random() % 4];
  }
  dir->Write("FD.LOG", log);
  std::vector<std::string> longLogScreen;
  // The plain loop draws first, and the screen of the vector code is then compared with it.
  for (const bool vector : {false, true}) {
    SetVectorCodeForTest(vector);
    ResetScreenForTest();
    ASSERT_EQ(UntilKeyWait(ShowBusyCalls), 1);
    std::vector<std::string> screen;
    for (int y = 1; y <= 25; ++y) screen.push_back(Row(y));
    if (!longLogScreen.empty()) {
      EXPECT_EQ(screen, longLogScreen) << "vector and plain differ";
    }
    longLogScreen = screen;
  }

  std::string same;
  for (int h = 1; h <= 24; ++h) {
    char hour[3];
    // Counter 24 is written as hour 00, which CountBusyLine maps back to the same counter.
    std::snprintf(hour, sizeof hour, "%02d", h % 24);
    same += Repeated(counters[static_cast<std::size_t>(h - 1)], LogLineAt(hour, "BUSY"));
  }
  ResetScreenForTest();
  dir->Write("FD.LOG", same);
  ASSERT_EQ(UntilKeyWait(ShowBusyCalls), 1);
  for (int y = 1; y <= 25; ++y)
    EXPECT_EQ(Row(y), longLogScreen[static_cast<std::size_t>(y - 1)]) << y;
  // Index 20 is row 21, where the chart states its total. This rules out that both logs merely
  // gave the same too-few message.
  EXPECT_NE(longLogScreen[20].find("busy calls"), std::string::npos);
}

// A log large enough to be cut into parts counted side by side (more than one descriptor
// reads it) draws the chart of its busy lines; with a Ctrl-Z in its first part, of the
// busy lines before it.
TEST_F(BusyCallTest, LogCutIntoPartsDrawsTheChartOfItsBusyLines) {
  if (UsableProcessors() < 2) GTEST_SKIP() << "the log is cut only on two processors or more";
  std::mt19937 random(9);
  const std::string events[] = {"BUSY", "CONNECT 28800/ARQ", "NO ANSWER", "Dialing 2:236/1"};
  std::string log;
  std::vector<HourCounters> countersAt;  // after each line
  HourCounters counters{};
  // The log must exceed the minimum size of several parts, or it would be read in one piece.
  while (log.size() < 4 * LineParts::kMinimumPartBytes + 1000) {
    char hour[3];
    std::snprintf(hour, sizeof hour, "%02d", static_cast<int>(random() % 24));
    const std::string line = "+ " + std::string(hour) + ":30:00  " + events[random() % 4];
    CountBusyLine(line, &counters);
    log += line + "\r\n";
    // Counters are kept only while the log is shorter than one minimum part, so a cut chosen among
    // these lines falls in the first part.
    if (log.size() < LineParts::kMinimumPartBytes) countersAt.push_back(counters);
  }
  const std::size_t cut = countersAt.size() / 2;  // a Ctrl-Z after this many lines
  std::size_t at = 0;
  // Each step moves past one line end, so at finishes on the first character after the first cut
  // lines. With cut at 3 it is the start of the fourth line, and countersAt[2] holds the matching
  // counters.
  for (std::size_t line = 0; line < cut; ++line) at = log.find('\n', at) + 1;
  std::string withCtrlZ = log;
  // The character is replaced, not inserted, so both logs have the same length.
  withCtrlZ[at] = '\x1a';
  const struct {
    const std::string* text;
    HourCounters counters;
  } cases[] = {{&log, counters}, {&withCtrlZ, countersAt[cut - 1]}};
  for (const auto& c : cases) {
    ResetScreenForTest();
    dir->Write("FD.LOG", *c.text);
    {
      ReadDescriptors descriptors;
      ASSERT_EQ(UntilKeyWait(ShowBusyCalls), 1);
      // Two or more descriptors show that the log really was cut; equal charts alone would not
      // prove it.
      EXPECT_GE(descriptors.count(), 2u);
    }
    std::vector<std::string> screen;
    for (int y = 1; y <= 25; ++y) screen.push_back(Row(y));

    std::string same;
    for (int h = 1; h <= 24; ++h) {
      char hour[3];
      std::snprintf(hour, sizeof hour, "%02d", h % 24);
      same += Repeated(c.counters[static_cast<std::size_t>(h - 1)], LogLineAt(hour, "BUSY"));
    }
    ResetScreenForTest();
    dir->Write("FD.LOG", same);
    ASSERT_EQ(UntilKeyWait(ShowBusyCalls), 1);
    for (int y = 1; y <= 25; ++y) {
      EXPECT_EQ(Row(y), screen[static_cast<std::size_t>(y - 1)]) << y << " " << c.text->size();
    }
  }
}

TEST_F(BusyCallTest, MissingLogIsAnUnexpectedFileError) {
  // No log was written in this test, so the tool ends with the error code at the open, before any
  // wait for a key.
  EXPECT_EQ(UntilKeyWait(ShowBusyCalls), kFileNotFound);
}

}  // namespace
