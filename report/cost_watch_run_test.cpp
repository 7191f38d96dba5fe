// The COSTWATCH run without a configuration. Whole runs are in tests/e2e/costwatch_test.cpp.
#include "report/cost_watch_run.h"

#include <gtest/gtest.h>

#include "run/run_state.h"
#include "tests/support/test_support.h"

namespace {

class CostWatchRunTest : public ScreenTest {};

TEST_F(CostWatchRunTest, CostwatchWithoutAConfigurationSaysSoAndEndsWithZero) {
  // The 0 comes from EndProcess, since the run never returns to its caller.
  EXPECT_EQ(ExitStatusOf([] { RunCostWatch(); }), 0);
  EXPECT_EQ(Text(1, 1, 36), "ERROR - DIALFEE.CFG does not exist! ");
  EXPECT_EQ(Fore(1, 1), 12);
  EXPECT_TRUE(Blink(1, 1));
  EXPECT_EQ(Text(1, 2, 54), "Run DIALFEE without switches - then run CONFIGURATION ");
  EXPECT_EQ(Fore(1, 2), 7);
  EXPECT_FALSE(Blink(1, 2));
  EXPECT_EQ(CursorColumn(), 1);
  EXPECT_EQ(CursorRow(), 3);
  EXPECT_TRUE(CursorVisible());
  EXPECT_TRUE(TheSettings().costWatch);
  // The run ended before the report, so no check created the memory.
  EXPECT_FALSE(dir->Exists("DIALFEE.CW"));
}

}  // namespace
