// The interactive program in a real terminal, stopped by a signal: the terminal must be left
// as it was found (main screen, line editing and echo, no mouse tracking, cursor shown).
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/e2e/e2e_support.h"
#include "tests/e2e/reliability_support.h"
#include "tests/e2e/tmux_support.h"

namespace {

// After dialfee ends, the pane's shell reports the terminal's state on one line.
std::string Command() {
  return std::string("sh -c 'echo $$ > dialfee.pid; exec ") + DIALFEE_BIN +
         "'; s=$?; echo \"TTY: $(stty -a | tr ' ;' '\\n\\n' | grep -E '^-?(icanon|echo)$' | "
         "tr '\\n' ' ')$(tmux display -p "
         "'alt=#{alternate_on} mouse=#{mouse_any_flag} cursor=#{cursor_flag}')\"; (exit $s)";
}

TEST(ReliabilityTerminalTest, EveryFatalSignalLeavesTheTerminalAsItWas) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  struct Case {
    int sig;
    std::string key;  // typed instead of sent, when not empty
    bool ends;        // ends with 128 + signal (else the signal's own course)
  };
  const Case cases[] = {{SIGQUIT, "C-\\", true}, {SIGINT, "C-c", true}, {SIGTERM, "", true},
                        {SIGHUP, "", true},      {SIGABRT, "", false},  {SIGSEGV, "", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(strsignal(c.sig));
    E2eFolder folder;
    folder.CopyDemo();
    TmuxSession tmux(folder.path());
    tmux.Start(Command());
    tmux.WaitFor("Dialfee, version 1.200 ml");
    if (c.key.empty()) {
      const int pid = std::stoi(reliability::ReadFile(folder.path() + "/dialfee.pid"));
      kill(pid, c.sig);
    } else {
      tmux.Keys({c.key});
    }
    const std::string pane = tmux.WaitFor("EXITED:");
    EXPECT_NE(pane.find("TTY: icanon echo alt=0 mouse=0 cursor=1"), std::string::npos) << pane;
    if (c.ends) {
      EXPECT_NE(pane.find("EXITED:" + std::to_string(128 + c.sig)), std::string::npos) << pane;
    } else {
      EXPECT_EQ(pane.find("EXITED:0"), std::string::npos) << pane;
    }
    EXPECT_EQ(pane.find("Dialfee, version 1.200 ml"), std::string::npos) << pane;
  }
}

}  // namespace
