// The title frame behind the interactive screens.
#include "screen/title_frame.h"

#include <gtest/gtest.h>

#include "screen/screen.h"
#include "tests/support/test_support.h"

namespace {

using TitleFrameTest = ScreenTest;

TEST_F(TitleFrameTest, ShadeRulesAndVersionBand) {
  // Laid down first in 14 on 2, so that the checks at column 5 prove the frame replaces old text
  // and both its colours.
  PutText(5, 10, 14, 2, "left over");
  DrawTitleFrame();
  for (int y : {1, 24}) {
    EXPECT_EQ(Row(y), CharRun(80, cp437::kHorizontalSingle)) << y;
    EXPECT_EQ(Fore(1, y), 1);
    EXPECT_EQ(Back(80, y), 0);
  }
  for (int y = 2; y <= 23; ++y) EXPECT_EQ(Row(y), CharRun(80, cp437::kLightShade)) << y;
  EXPECT_EQ(Fore(5, 10), 7);
  EXPECT_EQ(Back(5, 10), 0);
  // The line is 25 characters long, so centring starts it at column 40 - 12 = 28, after 27 blanks.
  EXPECT_EQ(Row(25), std::string(27, ' ') + "Dialfee, version 1.200 ml" + std::string(28, ' '));
  EXPECT_EQ(Fore(28, 25), 0);
  EXPECT_EQ(Back(28, 25), 7);
  EXPECT_EQ(Back(1, 25), 7);
  EXPECT_EQ(Back(80, 25), 7);
}

}  // namespace
