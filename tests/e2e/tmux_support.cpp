// tmux as the terminal of end-to-end tests.
#include "tests/e2e/tmux_support.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "tests/e2e/e2e_support.h"

namespace {
std::atomic<int> sessionNumber{0};
}  // namespace

bool HaveTmux() { return HaveProgram("tmux"); }

TmuxSession::TmuxSession(std::string folder)
    : folder_(std::move(folder)),
      socket_("dialfee-test-" + std::to_string(getpid()) + "-" + std::to_string(++sessionNumber)) {}

TmuxSession::~TmuxSession() { Tmux({"kill-server"}); }

std::string TmuxSession::Tmux(const std::vector<std::string>& words) {
  RunOptions options;
  options.folder = folder_;
  // -u: the pane is UTF-8 whatever locale the test runs under.
  options.args = {"-u", "-L", socket_, "-f", "/dev/null"};
  options.args.insert(options.args.end(), words.begin(), words.end());
  return RunProgram("tmux", options).out;
}

void TmuxSession::Start(const std::string& command) {
  const std::string line =
      "LC_ALL=C.UTF-8 TERM=xterm-256color " + command + "; echo \"EXITED:$?\"; sleep 600";
  Tmux({"new-session", "-d", "-s", "main", "-x", "80", "-y", "25", line});
}

void TmuxSession::Keys(const std::vector<std::string>& keys) {
  std::vector<std::string> words = {"send-keys", "-t", "main"};
  words.insert(words.end(), keys.begin(), keys.end());
  Tmux(words);
}

std::string TmuxSession::Pane() { return Tmux({"capture-pane", "-p", "-t", "main"}); }

std::string TmuxSession::ColouredPane() { return Tmux({"capture-pane", "-p", "-e", "-t", "main"}); }

std::string TmuxSession::WaitFor(const std::string& text) {
  std::string pane;
  for (int i = 0; i < 200; ++i) {
    pane = Pane();
    if (pane.find(text) != std::string::npos) return pane;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ADD_FAILURE() << "the pane never showed \"" << text << "\":\n" << pane;
  return pane;
}

std::string TmuxSession::Line(const std::string& pane, int row) {
  std::size_t start = 0;
  for (int r = 1; r < row; ++r) {
    start = pane.find('\n', start);
    if (start == std::string::npos) return {};
    ++start;
  }
  return pane.substr(start, pane.find('\n', start) - start);
}
