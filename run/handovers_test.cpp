// The start values of the hand-overs: the parts still to come say they are not available.
#include "run/handovers.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/test_support.h"

namespace {

// Checks what a part that is not available leaves behind: its exit status, its text on standard
// error or on the screen, and the keys it used. The interactive case runs twice, first with no key
// waiting and then with one.
class HandoversTest : public ScreenTest {};

TEST_F(HandoversTest, UnattendedRunsStillToComeSaySoAndEndWithStatusOne) {
  const struct {
    void (*run)();
    const char* message;
  } cases[] = {
      {TheHandovers().costWatchRun, "COSTWATCH is not available yet\n"},
      {TheHandovers().fridayRun, "FRIDAY is not available yet\n"},
  };
  for (const auto& c : cases) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(ExitStatusOf(c.run), 1) << c.message;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
    EXPECT_EQ(Row(1), std::string(80, ' ')) << "no closing banner";
  }
}

TEST_F(HandoversTest, InteractivePartsStillToComeShowANoticeUntilAKey) {
  const struct {
    void (*run)();
    int column;
    std::string text;
  } cases[] = {
      {TheHandovers().askNode, 24, " Ask node is not available yet "},
  };
  for (const auto& c : cases) {
    ResetScreenForTest();
    EXPECT_EQ(ExitStatusOf(c.run), 1) << c.text;  // waiting for a key
    // The text has 31 characters, so from column 24 + 1 it fills columns 25 to 55; the red ground
    // starts one column earlier, at 24, and column 23 stays black.
    EXPECT_EQ(Text(c.column + 1, 14, static_cast<int>(c.text.size())), c.text);
    EXPECT_EQ(Fore(c.column + 1, 14), 14) << c.text;
    EXPECT_EQ(Back(c.column, 13), 4) << c.text;
    EXPECT_EQ(Back(c.column - 1, 13), 0) << c.text;

    // Clears the notice of the first run, which would otherwise spoil the check that row 14 is
    // blank.
    ResetScreenForTest();
    Keys("x");
    EXPECT_EQ(ExitStatusOf(c.run), -1) << c.text;
    EXPECT_EQ(Row(14), std::string(80, ' ')) << c.text;
    EXPECT_EQ(KeysLeft(), 0u) << c.text;
  }
}

}  // namespace
