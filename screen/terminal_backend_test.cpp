// The terminal backend's settings that need no terminal.
#include "screen/terminal_backend.h"

#include <gtest/gtest.h>

namespace {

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
    SCOPED_TRACE(c.value == nullptr ? "unset" : c.value);
    EXPECT_EQ(EscapeDelayOf(c.value), c.ms);
  }
}

}  // namespace
