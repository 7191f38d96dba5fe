// CostWatch: DIALFEE.CW's fixed columns, its text and the check's alert on the screen. Whole
// runs are in tests/e2e/costwatch_test.cpp.
#include "report/cost_watch.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/process.h"
#include "run/run_state.h"
#include "tests/support/record_fixtures.h"
#include "tests/support/test_support.h"

namespace {

// The text must end in CR LF, as that of CostWatchFileText does: each step moves 2 past the line
// end that was found.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find("\r\n", at);
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

TEST(CostWatchFileTest, ValuesComeFromTheirFixedColumnsAndBadOnesAreZero) {
  const std::string day = "Last run day  -=> ";
  const std::string month = "Last run mdr  -=> ";
  const std::string year = "Last run year -=> ";
  const std::string total = "Total cost    -=> ";
  // Labels fill 18 columns, so values start at column 19 and are cut by width: "123" gives day 12,
  // "045" month 4, "199801" year 1998. A day of "5 " takes its blank along and becomes 0. "Last
  // run day -=> 9" is only 18 characters long, so nothing is left at column 19 and the day is 0 as
  // well.
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    Date last;
    double total;
  } cases[] = {
      {"as written",
       {"CostWatch file", day + "9", month + "3", year + "1998", total + "190.00"},
       {9, 3, 1998},
       190.00},
      {"two-digit day and month",
       {"x", day + "31", month + "12", year + "2002", total + "0.50"},
       {31, 12, 2002},
       0.50},
      {"columns beyond the value are not read",
       {"", day + "123", month + "045", year + "199801", total + "1234567.891"},
       {12, 4, 1998},
       1234567.89},
      {"a total of eight digits is cut to its first ten characters",
       {"", day + "1", month + "1", year + "1999", total + "12345678.90"},
       {1, 1, 1999},
       12345678.9},
      {"a trailing blank makes the value bad",
       {"", day + "5 ", month + "3", year + "98 ", total + "7.5 "},
       {0, 3, 0},
       0},
      {"garbage", {"", "hello", "Last run mdr  -=> x", year + "19x8", total + "abc"}, {0, 0, 0}, 0},
      {"a value moved left of its column",
       {"", "Last run day -=> 9", month + "3", year + "1998", total + "1.00"},
       {0, 3, 1998},
       1.00},
      {"missing lines", {"CostWatch file", day + "9"}, {9, 0, 0}, 0},
      {"an empty file", {}, {0, 0, 0}, 0},
      {"a negative day is held as a 16-bit word",
       {"", day + "-1", month + "3", year + "1998", total + "-20.5"},
       {65535, 3, 1998},
       -20.5},
  };
  // The case name goes with every expectation, as the loop runs on after a mismatch.
  for (const Case& c : cases) {
    const CostWatchMemory m = ParseCostWatchLines(c.lines);
    EXPECT_EQ(m.last.day, c.last.day) << c.name;
    EXPECT_EQ(m.last.month, c.last.month) << c.name;
    EXPECT_EQ(m.last.year, c.last.year) << c.name;
    EXPECT_DOUBLE_EQ(m.total, c.total) << c.name;
  }
}

TEST(CostWatchFileTest, TextHasEighteenCharacterLabelsAndReadsBack) {
  // Second 7 and hundredth 5 come last; they make the identifier "75" below, joined without
  // padding.
  const ClockReading now{1999, 12, 31, 23, 59, 7, 5};
  EXPECT_EQ(CostWatchFileText(true, now, 1234.5),
            "CostWatch file\r\n"
            "Last run day  -=> 31\r\n"
            "Last run mdr  -=> 12\r\n"
            "Last run year -=> 1999\r\n"
            "Total cost    -=> 1234.50\r\n");
  // 0.125 has more decimals than the file keeps, so what reads back is the rounded 0.13.
  const std::string rewritten = CostWatchFileText(false, now, 0.125);
  EXPECT_EQ(rewritten.substr(0, rewritten.find("\r\n")), "CostWatch file with ID: 75");
  const CostWatchMemory m = ParseCostWatchLines(SplitLines(rewritten));
  EXPECT_EQ(m.last.day, 31);
  EXPECT_EQ(m.last.month, 12);
  EXPECT_EQ(m.last.year, 1999);
  EXPECT_DOUBLE_EQ(m.total, 0.13);
}

// Checks run on 9 March 1998 with a limit of 25 a day. The tests save 100.00 on 6 March, three
// days earlier, so a total of 190.00 means 90 / 3 = 30 a day and a warning.
class CostWatchCheckTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    Settings& s = TheSettings();
    s.netmailDir = "NETMAIL\\";
    s.costWatchLimit = 25;
    // Puts a file in the folder so that the folder exists and messages can be started there.
    dir->Write("NETMAIL/.keep", "");
    SetClock(1998, 3, 9, 10, 0, 0);
  }
  // The total charge is the one result the check reads.
  static PassResults Total(double charge) {
    PassResults r;
    r.derived.totalCharge = charge;
    return r;
  }
  // Takes the date as day/month/year and writes the parts as they stand, each at column 19 of its
  // line.
  void Saved(const std::string& date, const std::string& total) {
    const std::string day = date.substr(0, date.find('/'));
    const std::string rest = date.substr(date.find('/') + 1);
    const std::string month = rest.substr(0, rest.find('/'));
    const std::string year = rest.substr(rest.find('/') + 1);
    dir->Write("DIALFEE.CW", "CostWatch file\r\nLast run day  -=> " + day +
                                 "\r\nLast run mdr  -=> " + month + "\r\nLast run year -=> " +
                                 year + "\r\nTotal cost    -=> " + total + "\r\n");
  }
  // Gives -1 when the check returns to its caller, or the exit status when it ends the program.
  int Check(double charge) {
    return ExitStatusOf([charge] { CostWatchCheck(Total(charge)); });
  }
};

TEST_F(CostWatchCheckTest, AWarningSoundsTheAlertAndMarksTheTopLeftCorner) {
  const std::vector<std::pair<int, int>> alert = {{800, 150}, {600, 100}};
  // Over three days from 100.00: 175.00 is exactly 25 a day and not over the limit, 175.03 is
  // 25.01 and warns. The size of the average counts, not its sign: 25.00 gives -25 and stays
  // quiet, 24.97 gives -25.01 and warns.
  struct Case {
    double charge;
    bool warned;
  } cases[] = {{190.00, true}, {175.00, false}, {175.03, true}, {25.00, false}, {24.97, true}};
  for (const Case& c : cases) {
    // Screen and sounds start afresh, or the mark and alert of a warned case would show up in the
    // next one.
    ResetScreenForTest();
    sounds.clear();
    // Needed for each case, because the check saves today's date and a second check would then
    // find 0 days and compare nothing.
    Saved("6/3/1998", "100.00");
    ASSERT_EQ(Check(c.charge), -1) << c.charge;
    const std::vector<std::pair<int, int>> none;
    EXPECT_EQ(sounds, c.warned ? alert : none) << c.charge;
    EXPECT_EQ(CellAt(1, 1).ch, c.warned ? 254 : ' ') << c.charge;
    EXPECT_EQ(Fore(1, 1), 7) << c.charge;
    EXPECT_EQ(Back(1, 1), c.warned ? 4 : 0) << c.charge;
    EXPECT_EQ(dir->Exists("NETMAIL/2.msg"), c.warned) << c.charge;
    // Removed so that a message from this case is not taken for one of the next.
    std::remove((dir->path() + "/NETMAIL/2.msg").c_str());
  }
}

TEST_F(CostWatchCheckTest, AMessageThatCannotBeWrittenIsLeftOutAndTheCheckGoesOn) {
  TheSettings().netmailDir = "MISSING\\";
  Saved("6/3/1998", "100.00");
  // Both messages fail here: the table warning cannot be started, so the check goes on, and then
  // neither can the high-cost warning for 30 a day.
  TheRunState().costTableComplete = false;
  testing::internal::CaptureStderr();
  ASSERT_EQ(Check(190.00), -1) << "the table warning could not go out: the check goes on";
  EXPECT_TRUE(sounds.empty()) << "no alert without a message";
  EXPECT_EQ(CellAt(1, 1).ch, ' ');
  // The memory is rewritten although no warning went out.
  EXPECT_NE(dir->Read("DIALFEE.CW").find("Total cost    -=> 190.00\r\n"), std::string::npos);
  // Ending the process is what prints the closing lines, so it has to happen before the captured
  // text is read.
  EXPECT_EQ(ExitStatusOf([] { EndProcess(0); }), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Netmail could not be written to MISSING\\: " +
                                                        dir->path() + "/MISSING/: no such folder\n")
      << "said once for the two messages";
}

TEST_F(CostWatchCheckTest, TheTableWarningEndsTheRunAndKeepsTheMemory) {
  Saved("6/3/1998", "100.00");
  const std::string saved = dir->Read("DIALFEE.CW");
  TheRunState().costTableComplete = false;
  TheRunState().switchWord = "COSTWATCH";
  // Status 0 instead of -1 shows that the check ended the program itself.
  EXPECT_EQ(Check(190.00), 0);
  EXPECT_EQ(dir->Read("DIALFEE.CW"), saved);
  EXPECT_TRUE(dir->Exists("NETMAIL/2.msg"));
  // 190.00 would also have earned a high-cost warning; the run ended before that comparison.
  EXPECT_FALSE(dir->Exists("NETMAIL/3.msg"));
  EXPECT_TRUE(sounds.empty());
}

TEST_F(CostWatchCheckTest, TheTableWarningTellsItsCallerOnlyWhenItWasMailed) {
  const struct {
    const char* netmail;
    int status;  // -1: the check went on
    int told;
  } cases[] = {{"NETMAIL\\", 0, 1}, {"MISSING\\", -1, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.netmail);
    TheSettings().netmailDir = c.netmail;
    TheRunState().costTableComplete = false;
    int told = 0;
    EXPECT_EQ(ExitStatusOf([&told] { CostWatchCheck(Total(190.00), [&told] { ++told; }); }),
              c.status);
    EXPECT_EQ(told, c.told);
    // Takes away the closing line left by the failed message, so that it does not outlast its
    // case.
    TakeClosingMessages();
  }
}

// Another run holds the lock all through the wait: the check is left out, the memory and the
// netmail folder stay as they were, and the report goes on.
TEST_F(CostWatchCheckTest, AnotherRunsLockSkipsTheCheckAfterTheWait) {
  Saved("6/3/1998", "100.00");
  const std::string saved = dir->Read("DIALFEE.CW");
  // The lock file must be there first, as the open below does not create it.
  dir->Write(".dialfee-lock", "");
  // flock belongs to the open file, so this descriptor shuts out the check's own one even within
  // the same process.
  const int other = open((dir->path() + "/.dialfee-lock").c_str(), O_RDONLY);
  ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(Check(190.00), -1);
  // Closing the descriptor releases the lock for the second check below.
  close(other);
  EXPECT_EQ(dir->Read("DIALFEE.CW"), saved);
  EXPECT_FALSE(dir->Exists("NETMAIL/2.msg"));
  EXPECT_TRUE(sounds.empty());
  // The wait is made of several delays; together they must come to the 5 s named in the message.
  int waited = 0;
  for (const int ms : delays) waited += ms;
  EXPECT_EQ(waited, 5000);
  EXPECT_EQ(TakeClosingMessages(),
            std::vector<std::string>{"dialfee: " + dir->path() +
                                     "/.dialfee-lock: held by another run for 5 s; CostWatch "
                                     "check skipped this run"});

  // Free again: the check runs.
  EXPECT_EQ(Check(190.00), -1);
  // The skipped check left 100.00 of 6 March in place, so this one still finds 30 a day, mails the
  // warning and saves the new total.
  EXPECT_NE(dir->Read("DIALFEE.CW").find("Total cost    -=> 190.00\r\n"), std::string::npos);
  EXPECT_TRUE(dir->Exists("NETMAIL/2.msg"));
}

}  // namespace
