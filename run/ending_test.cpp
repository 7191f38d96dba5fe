// The closing screens: banners by switch and weekday, the age lines by year, the halt notice.
#include "run/ending.h"

#include <gtest/gtest.h>

#include "run/run_state.h"
#include "tests/support/test_support.h"

namespace {

// Ends a run in the ways run/ending.cpp offers and reads the screen that is left. EndWith puts the
// switch word and the date into the global run state, then calls ExitProgram under ExitStatusOf,
// which hands back the exit status, so several endings can follow each other in one test. As the
// date is given by the test, the banner and the age lines do not depend on the real day.
class EndingTest : public ScreenTest {
 protected:
  int EndWith(const char* word, Date today) {
    TheRunState().switchWord = word;
    TheRunState().today = today;
    return ExitStatusOf([] { ExitProgram(); });
  }
};

TEST_F(EndingTest, NoscreenBanner) {
  EXPECT_EQ(EndWith("NOSCREEN", Date{5, 3, 1998}), 0);
  EXPECT_EQ(Text(1, 1, 7), "DIALFEE");
  EXPECT_EQ(Fore(1, 1), 11);
  EXPECT_EQ(Text(1, 2, 66), "Results have been produced. Read your mail or look in FDRESULT.TXT");
  EXPECT_EQ(Fore(1, 2), 14);
  EXPECT_EQ(Back(1, 2), 0);
  EXPECT_EQ(CursorRow(), 3);
  EXPECT_EQ(CursorColumn(), 1);
  EXPECT_TRUE(CursorVisible());
}

TEST_F(EndingTest, FridayBannerDependsOnlyOnTheWeekday) {
  EXPECT_EQ(EndWith("FRIDAY", Date{6, 3, 1998}), 0);  // a Friday
  EXPECT_EQ(Text(1, 2, 27), "Results have been produced.");
  // EndWith sets the word again, which matters because the Friday run before has changed it to
  // NOSCREEN.
  EXPECT_EQ(EndWith("FRIDAY", Date{5, 3, 1998}), 0);  // a Thursday
  EXPECT_EQ(Text(1, 2, 22), "It is not Friday today");
  EXPECT_EQ(Fore(1, 2), 12);
  // Row 3 stays blank, as 1998 is too early for the age lines.
  EXPECT_EQ(Row(3), std::string(80, ' '));
}

TEST_F(EndingTest, InteractiveRunsOnlyClearTheScreen) {
  PutText(10, 10, 14, 1, "left over");
  for (const char* word : {"", "CALC", "PUTMAIL", "COSTWATCH"}) {
    // The last day without the age lines, which begin when the year is above 2001.
    EXPECT_EQ(EndWith(word, Date{31, 12, 2001}), 0);
    for (int y = 1; y <= 25; ++y) EXPECT_EQ(Row(y), std::string(80, ' ')) << word << y;
  }
}

TEST_F(EndingTest, AgeLinesFrom2002) {
  EXPECT_EQ(EndWith("", Date{1, 1, 2002}), 0);
  const std::string square(1, static_cast<char>(254));
  const std::string thanks = "  Thank You - for using my program so long time.... ";
  EXPECT_EQ(Text(1, 1, static_cast<int>(thanks.size())), thanks);
  EXPECT_EQ(Text(1, 2, 43), square + " Your version of DIALFEE is getting older.");
  EXPECT_EQ(Text(1, 3, 39), square + " Why not look for a newer version? (-;");
  EXPECT_EQ(Text(1, 4, 26), square + " Version number: 1.200 ml");
  EXPECT_EQ(Text(1, 5, 34), square + " Release date was: Marts 10, 1998");
  // Five lines written from row 1 leave the cursor on row 6.
  EXPECT_EQ(CursorRow(), 6);
  EXPECT_EQ(EndWith("NOSCREEN", Date{1, 1, 2002}), 0);
  EXPECT_EQ(Text(1, 3, 20), "  Thank You - for us");  // below the banner
}

TEST_F(EndingTest, HaltNoConfig) {
  EXPECT_EQ(ExitStatusOf([] { HaltNoConfig(); }), 0);
  EXPECT_EQ(Text(1, 1, 17), "Program is halted");
  EXPECT_EQ(Fore(1, 1), 12);
  EXPECT_TRUE(Blink(1, 1));
  EXPECT_EQ(Text(1, 2, 60), "Unable to run DIALFEE in NOSCREEN mode - DIALFEE.CFG missing");
  EXPECT_EQ(Fore(1, 2), 11);
  EXPECT_EQ(Text(1, 3, 61), "Run DIALFEE without the NOSCREEN option and run Configuration");
  EXPECT_EQ(Fore(1, 3), 3);
  // The list holds each delay asked for, so this also shows that the notice waits just once.
  EXPECT_EQ(delays, (std::vector<int>{2000}));
  EXPECT_EQ(CursorRow(), 3);
  EXPECT_TRUE(CursorVisible());
}

}  // namespace
