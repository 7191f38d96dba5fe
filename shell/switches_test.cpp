// The switch word and what it selects.
#include "shell/switches.h"

#include <gtest/gtest.h>

namespace {

TEST(SwitchWordTest, CutRemoveUpper) {
  struct Case {
    const char* parameter;
    const char* word;
  } cases[] = {
      {"noscreen", "NOSCREEN"},   {"/NOSCREEN", "NOSCREEN"},  {"=NoScreen", "NOSCREEN"},
      {"NO-SCREEN", "NOSCREEN"},  {"COSTWATCH", "COSTWATCH"}, {"/COSTWATCH", "COSTWATC"},
      {"--NOSCREEN", "NOSCREE"},  {"-friday", "FRIDAY"},      {"calc", "CALC"},
      {"\\put mail", "PUTMAIL"},  {"", ""},                   {"costwatchx", "COSTWATCH"},
  };
  for (const Case& c : cases) EXPECT_EQ(BuildSwitchWord(c.parameter), c.word) << c.parameter;
}

}  // namespace
