// The interactive program in a real terminal: tmux runs dialfee, the test reads the pane.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "tests/e2e/e2e_support.h"

namespace {

class TerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveProgram("tmux")) GTEST_SKIP() << "tmux is not installed";
    socket_ = "dialfee-test-" + std::to_string(getpid());
  }
  void TearDown() override { Tmux({"kill-server"}); }

  std::string Tmux(const std::vector<std::string>& words) {
    RunOptions options;
    options.folder = folder.path();
    options.args = {"-L", socket_, "-f", "/dev/null"};
    options.args.insert(options.args.end(), words.begin(), words.end());
    return RunProgram("tmux", options).out;
  }
  std::string Pane() { return Tmux({"capture-pane", "-p", "-t", "main"}); }
  /// Waits until the pane shows text; returns the pane.
  std::string WaitFor(const std::string& text) {
    std::string pane;
    for (int i = 0; i < 200; ++i) {
      pane = Pane();
      if (pane.find(text) != std::string::npos) return pane;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ADD_FAILURE() << "the pane never showed \"" << text << "\":\n" << pane;
    return pane;
  }
  static std::string Line(const std::string& pane, int row) {
    std::size_t start = 0;
    for (int r = 1; r < row; ++r) start = pane.find('\n', start) + 1;
    return pane.substr(start, pane.find('\n', start) - start);
  }

  E2eFolder folder;
  std::string socket_;
};

TEST_F(TerminalTest, StartsWithTheTitleFrameAndEndsOnEscRestoringTheTerminal) {
  folder.CopyDemo();
  const std::string command = "TERM=xterm-256color " + std::string(DIALFEE_BIN) +
                              "; echo \"EXITED:$?\"; sleep 60";
  Tmux({"new-session", "-d", "-s", "main", "-x", "80", "-y", "25", command});
  std::string pane = WaitFor("Dialfee, version 1.200 ml");
  EXPECT_NE(Line(pane, 25).find("Dialfee, version 1.200 ml"), std::string::npos) << pane;
  std::string rule;
  for (int i = 0; i < 80; ++i) rule += "\u2500";
  EXPECT_EQ(Line(pane, 1), rule) << pane;
  EXPECT_EQ(Line(pane, 24), rule) << pane;
  EXPECT_EQ(Line(pane, 2).substr(0, 3 * 4), "\u2591\u2591\u2591\u2591") << pane;
  Tmux({"send-keys", "-t", "main", "Escape"});
  pane = WaitFor("EXITED:0");
  // Full-screen mode is left: the title frame is gone and the shell's line follows the
  // program's closing text.
  EXPECT_EQ(pane.find("Dialfee, version 1.200 ml"), std::string::npos) << pane;
  EXPECT_EQ(pane.find("\u2591\u2591\u2591"), std::string::npos) << pane;
}

}  // namespace
