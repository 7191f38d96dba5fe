// Keys in a real terminal: tmux sends every key as it does for its own panes, whatever
// TERM says, and the program must read the same DOS keys under every terminal type.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/e2e_support.h"
#include "tests/e2e/tmux_support.h"

namespace {

bool HaveTerminalType(const std::string& term) {
  // The run keeps its captured output in its folder: one of its own, which any user may write.
  const E2eFolder folder;
  RunOptions options;
  options.folder = folder.path();
  options.args = {term};
  return RunProgram("infocmp", options).status == 0;
}

/// key_echo in a pane with the given TERM; Expect() checks the key it shows next.
class KeyEcho {
 public:
  /// environment: more words for the program's environment ("ESCDELAY=5000").
  KeyEcho(const std::string& folder, const std::string& term, const std::string& environment = "")
      : tmux_(folder) {
    tmux_.Start(KEY_ECHO_BIN, "LC_ALL=C.UTF-8 TERM=" + term + " " + environment);
    tmux_.WaitFor("ready");
  }
  TmuxSession& tmux() { return tmux_; }
  /// The next key shown is code ("e72" an extended key, "c27" a character).
  void Expect(const std::string& code) {
    const std::string shown = "key " + std::to_string(++count_) + ": " + code;
    const std::string pane = tmux_.WaitFor(shown);
    EXPECT_EQ(TmuxSession::Line(pane, 1), shown);
  }

 private:
  TmuxSession tmux_;
  int count_ = 0;
};

class TerminalKeysTest : public ::testing::TestWithParam<const char*> {};

TEST_P(TerminalKeysTest, EveryKeyAsTmuxSendsIt) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  if (!HaveTerminalType(GetParam())) GTEST_SKIP() << "no terminfo entry " << GetParam();
  E2eFolder folder;
  KeyEcho echo(folder.path(), GetParam());
  struct Case {
    const char* key;
    const char* code;
  } cases[] = {
      {"Up", "e72"},    {"Down", "e80"},  {"Left", "e75"},  {"Right", "e77"},  {"Home", "e71"},
      {"End", "e79"},   {"PPage", "e73"}, {"NPage", "e81"}, {"IC", "e82"},     {"DC", "e83"},
      {"F1", "e59"},    {"F2", "e60"},    {"F3", "e61"},    {"F4", "e62"},     {"F5", "e63"},
      {"F6", "e64"},    {"F7", "e65"},    {"F8", "e66"},    {"F9", "e67"},     {"F10", "e68"},
      {"BSpace", "c8"}, {"Enter", "c13"}, {"Tab", "c9"},    {"Escape", "c27"}, {"a", "c97"},
      {"C-Space", ""},  {"P", "c80"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    echo.tmux().Keys({c.key});
    // Ctrl-Space sends a NUL, which is no key: the P after it is the letter, not Down.
    if (*c.code != '\0') echo.Expect(c.code);
  }
  echo.tmux().Keys({"q"});
  echo.tmux().WaitFor("EXITED:0");
}

INSTANTIATE_TEST_SUITE_P(TerminalTypes, TerminalKeysTest,
                         ::testing::Values("xterm", "xterm-256color", "screen", "tmux-256color",
                                           "linux", "rxvt", "vt220"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           std::string name;
                           for (const char* c = info.param; *c != '\0'; ++c) {
                             if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                           }
                           return name;
                         });

TEST(TerminalKeysTest, SequencesThatArriveInPartsAreStillOneKey) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  E2eFolder folder;
  // xterm's entry lists neither ESC [ A (it expects ESC O A) nor ESC [ 1 ~ for Home. The
  // program waits 5 s for the rest of a sequence here, not the usual 100 ms: on a busy
  // machine starting tmux for the second part alone can take longer than 100 ms.
  KeyEcho echo(folder.path(), "xterm", "ESCDELAY=5000");
  struct Case {
    std::string first, second;
    const char* code;
  } cases[] = {
      {"\x1b", "[A", "e72"},  {"\x1b", "OB", "e80"}, {"\x1b[", "1~", "e71"},
      {"\x1b[1", "~", "e71"}, {"\x1bO", "P", "e59"}, {"\x1b[1;5", "C", "e77"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first.substr(1) + "|" + c.second);
    echo.tmux().Bytes(c.first);
    // The two parts come in two writes of the terminal, some time apart.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    echo.tmux().Bytes(c.second);
    echo.Expect(c.code);
  }
  // An escape sequence nobody knows is dropped whole; the key after it comes through.
  echo.tmux().Bytes("\x1b[99;7~\x1bOzx");
  echo.Expect("c120");
  echo.tmux().Keys({"q"});
  echo.tmux().WaitFor("EXITED:0");
}

}  // namespace
