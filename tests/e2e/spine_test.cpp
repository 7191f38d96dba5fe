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
  /// dialfee with args at the faked time when, in the given locale (LC_ALL), whatever
  /// locale the tests run in.
  RunResult Run(const std::vector<std::string>& args, const std::string& when,
                const std::string& input = "", const std::string& locale = "C.UTF-8") {
    RunOptions options;
    options.folder = folder.path();
    options.args = {"LC_ALL=" + locale, DIALFEE_BIN};
    options.args.insert(options.args.end(), args.begin(), args.end());
    options.fakeTime = when;
    options.input = input;
    return RunProgram("env", options);
  }
  E2eFolder folder;
};

TEST_F(SpineTest, AgeLinesFrom2002On) {
  folder.CopyDemo();
  // The small square in a UTF-8 locale, its ASCII stand-in in any other (cron's C).
  const struct {
    const char* locale;
    const char* releaseLine;
  } cases[] = {
      {"C.UTF-8", "\u25a0 Release date was: Marts 10, 1998"},
      {"C", "* Release date was: Marts 10, 1998"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale);
    const RunResult r = Run({"noscreen"}, "2002-01-03 10:00:00", "", c.locale);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(kResultsBanner), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(kThankYou), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(c.releaseLine), std::string::npos) << r.out;
  }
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
