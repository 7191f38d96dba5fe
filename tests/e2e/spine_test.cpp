// Whole runs of dialfee: switches, the closing lines by date and mode, exit codes.
#include <gtest/gtest.h>

#include "tests/e2e/e2e_support.h"

namespace {

const char kResultsBanner[] = "Results have been produced. Read your mail or look in FDRESULT.TXT";
const char kNotFriday[] = "It is not Friday today";
const char kThankYou[] = "  Thank You - for using my program so long time....";

class SpineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveProgram("faketime")) GTEST_SKIP() << "faketime is not installed";
  }
  RunResult Run(std::vector<std::string> args, const std::string& when,
                const std::string& input = "") {
    RunOptions options;
    options.folder = folder.path();
    options.args = std::move(args);
    options.fakeTime = when;
    options.input = input;
    return RunDialfee(options);
  }
  E2eFolder folder;
};

TEST_F(SpineTest, AgeLinesFrom2002On) {
  folder.CopyDemo();
  const RunResult r = Run({"noscreen"}, "2002-01-03 10:00:00");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find(kResultsBanner), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(kThankYou), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\u25a0 Release date was: Marts 10, 1998"), std::string::npos) << r.out;
}

TEST_F(SpineTest, UnknownSwitchesStartTheInteractiveProgram) {
  // Without a terminal and without keys the interactive program cannot wait for a key: it
  // stops with a clear message and status 1 instead of hanging.
  for (const char* word : {"/COSTWATCH", "--NOSCREEN", "HELLO"}) {
    const RunResult r = Run({word}, "2001-03-08 10:00:00");
    EXPECT_EQ(r.status, 1) << word << r.err;
    EXPECT_NE(r.err.find("input ended"), std::string::npos) << word << r.err;
    EXPECT_EQ(r.out.find(kNotFriday), std::string::npos) << word;
  }
}

}  // namespace
