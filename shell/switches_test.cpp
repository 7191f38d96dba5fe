// The switch word and what it selects.
#include "shell/switches.h"

#include <gtest/gtest.h>

namespace {

// Checks, from tables of parameters and expected results, how the first command-line parameter is
// read. The cases cover the normalised switch word, the warning for a word that selects no run,
// and the exact options. Several rows pin down the effect of cutting to 9 characters before signs
// are removed, as with "--NOSCREEN", which ends as NOSCREE.
TEST(SwitchWordTest, CutRemoveUpper) {
  struct Case {
    const char* parameter;
    const char* word;
  } cases[] = {
      {"noscreen", "NOSCREEN"},
      {"/NOSCREEN", "NOSCREEN"},
      {"=NoScreen", "NOSCREEN"},
      {"NO-SCREEN", "NOSCREEN"},
      {"COSTWATCH", "COSTWATCH"},
      {"/COSTWATCH", "COSTWATC"},
      {"--NOSCREEN", "NOSCREE"},
      {"-friday", "FRIDAY"},
      {"calc", "CALC"},
      {"\\put mail", "PUTMAIL"},
      {"", ""},
      {"costwatchx", "COSTWATCH"},
  };
  // Streaming the parameter names the failing row, and EXPECT lets the remaining rows run.
  for (const Case& c : cases) EXPECT_EQ(BuildSwitchWord(c.parameter), c.word) << c.parameter;
}

// "/put mail" has exactly 9 characters and reduces to PUTMAIL, so it gives no warning; the
// expected texts quote the parameter with its signs and letter case unchanged.
TEST(SwitchWordTest, UnknownSwitchIsNamedAsTyped) {
  struct Case {
    const char* parameter;
    const char* warning;
  } cases[] = {
      {"", ""},
      {"noscreen", ""},
      {"/put mail", ""},
      {"/COSTWATCH", "dialfee: unknown switch '/COSTWATCH'; starting the interactive program"},
      {"--NOSCREEN", "dialfee: unknown switch '--NOSCREEN'; starting the interactive program"},
      {"--HELP", "dialfee: unknown switch '--HELP'; starting the interactive program"},
      {"/", "dialfee: unknown switch '/'; starting the interactive program"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(UnknownSwitchWarning(c.parameter), c.warning) << c.parameter;
}

// The near misses matter most here: other letter case, a single dash, a trailing blank or an
// attached "=x.csv" must each give kNone.
TEST(SwitchWordTest, OnlyExactParametersAskForHelpVersionOrAnExport) {
  struct Case {
    const char* parameter;
    CommandRequest request;
  } cases[] = {
      {"--help", CommandRequest::kHelp},
      {"-h", CommandRequest::kHelp},
      {"--version", CommandRequest::kVersion},
      {"--HELP", CommandRequest::kNone},
      {"-help", CommandRequest::kNone},
      {"--help ", CommandRequest::kNone},
      {"", CommandRequest::kNone},
      {"NOSCREEN", CommandRequest::kNone},
      {"--calls", CommandRequest::kCalls},
      {"--systems", CommandRequest::kSystems},
      {"--days", CommandRequest::kDays},
      {"--rates", CommandRequest::kRates},
      {"--load-rates", CommandRequest::kLoadRates},
      {"--load-rates=x.csv", CommandRequest::kNone},
      {"--compare", CommandRequest::kCompare},
      {"--table", CommandRequest::kNone},
      {"--CALLS", CommandRequest::kNone},
      {"calls", CommandRequest::kNone},
  };
  for (const Case& c : cases) EXPECT_EQ(RequestOf(c.parameter), c.request) << c.parameter;
}

}  // namespace
