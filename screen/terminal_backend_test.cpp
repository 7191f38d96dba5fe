// What the terminal backend decides before it takes a terminal over.
#include "screen/terminal_backend.h"

#include <gtest/gtest.h>

#include "screen/terminal_type.h"

namespace {

// Checks two decisions made before curses starts. The ESC wait is read from text: 0 counts as a
// real wait, while a sign, a leading space, a trailing letter or too large a number gives the
// default. The terminal type is looked up in the terminfo database of the machine that runs the
// test.
TEST(TerminalBackendTest, EscapeDelayFromTheEnvironment) {
  struct Case {
    const char* value;
    int ms;
  } cases[] = {
      {nullptr, kDefaultEscapeDelayMs},
      {"", kDefaultEscapeDelayMs},
      {"250", 250},
      {"0", 0},
      {"abc", kDefaultEscapeDelayMs},
      {"-5", kDefaultEscapeDelayMs},
      {"12x", kDefaultEscapeDelayMs},
      {" 12", kDefaultEscapeDelayMs},
      {"99999999999", kDefaultEscapeDelayMs},
  };
  for (const Case& c : cases) {
    // Stands a word in for the null pointer.
    SCOPED_TRACE(c.value == nullptr ? "unset" : c.value);
    EXPECT_EQ(EscapeDelayOf(c.value), c.ms);
  }
}

TEST(TerminalBackendTest, TerminalTypesThatCanShowTheScreen) {
  EXPECT_EQ(CheckTerminalType("xterm"), TerminalType::kUsable);
  EXPECT_EQ(CheckTerminalType("linux"), TerminalType::kUsable);
  EXPECT_EQ(CheckTerminalType("dumb"), TerminalType::kNoCursorMotion);
  EXPECT_EQ(CheckTerminalType("no-such-terminal-here"), TerminalType::kUnknown);
  EXPECT_EQ(CheckTerminalType("xterm"), TerminalType::kUsable) << "nothing left behind";
}

}  // namespace
