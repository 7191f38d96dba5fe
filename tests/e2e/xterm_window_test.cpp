// dialfee in a real xterm of 80 x 24 under Xvfb: it asks the terminal for 25 rows, gets them
// where xterm allows window operations, and gives the old size back at its end; where they
// are not allowed it shows the notice with the ways to get 25 rows.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/e2e_support.h"

extern char** environ;

namespace {

constexpr auto kPatience = std::chrono::seconds(60);

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

/// A program started in the background in folder, with more environment words; its output
/// goes to folder/name.out (standard output and error). extraFd, when not -1, is its
/// descriptor 3.
pid_t StartInBackground(std::vector<std::string> words, const std::vector<std::string>& more,
                        const std::string& folder, const std::string& name, int extraFd = -1) {
  std::vector<std::string> environment = more;
  for (char** e = environ; *e != nullptr; ++e) environment.push_back(*e);
  std::vector<char*> envp;
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, (folder + "/" + name + ".out").c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  if (extraFd >= 0) posix_spawn_file_actions_adddup2(&actions, extraFd, 3);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

/// Waits until pid has ended; false when it has not within the patience.
bool WaitForEnd(pid_t pid) {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

void Stop(pid_t* pid) {
  if (*pid <= 0) return;
  kill(*pid, SIGTERM);
  if (!WaitForEnd(*pid)) {
    kill(*pid, SIGKILL);
    waitpid(*pid, nullptr, 0);
  }
  *pid = -1;
}

// What the program in the xterm does: the size before, dialfee (its pid kept, so the test
// can end it), its status, and the size once the terminal has its old size back (or 10 s on).
constexpr char kScript[] = R"sh(stty size > size.before
sh -c 'echo $$ > dialfee.pid; exec "$0"' "$1"
echo $? > status
i=0
while [ "$(stty size)" != "24 80" ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i+1)); done
stty size > size.tmp && mv size.tmp size.after
)sh";

class XtermWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveProgram("xterm") || !HaveProgram("Xvfb")) {
      GTEST_SKIP() << "xterm or Xvfb is not installed (scripts/install-deps.sh installs them)";
    }
    folder_.CopyDemo();
    folder_.Write("run.sh", kScript);
    // Xvfb picks a free display and names it on descriptor 3.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    xvfb_ = StartInBackground(
        {"Xvfb", "-displayfd", "3", "-screen", "0", "1024x768x24", "-nolisten", "tcp"}, {},
        folder_.path(), "xvfb", fds[1]);
    close(fds[1]);
    ASSERT_GT(xvfb_, 0) << "cannot start Xvfb";
    std::string display;
    pollfd ready{fds[0], POLLIN, 0};
    char ch = 0;
    while (poll(&ready, 1, 60000) == 1 && read(fds[0], &ch, 1) == 1 && ch != '\n') display += ch;
    close(fds[0]);
    ASSERT_FALSE(display.empty()) << folder_.Read("xvfb.out");
    display_ = ":" + display;
  }
  void TearDown() override {
    Stop(&xterm_);
    Stop(&xvfb_);
  }

  /// Starts dialfee in an xterm of 80 x 24 that allows window operations or not, and waits
  /// until the terminal has shown text; the xterm's log (what the program wrote) afterwards.
  std::string StartAndWaitFor(bool allowWindowOps, const std::string& text) {
    const std::string resource =
        std::string("XTerm*allowWindowOps: ") + (allowWindowOps ? "true" : "false");
    xterm_ = StartInBackground(
        {"xterm", "-geometry", "80x24", "-xrm", resource, "-l", "-lf",
         folder_.path() + "/xterm.log", "-e", "/bin/sh", folder_.path() + "/run.sh", DIALFEE_BIN},
        {"DISPLAY=" + display_, "LC_ALL=C.UTF-8"}, folder_.path(), "xterm");
    EXPECT_GT(xterm_, 0) << "cannot start xterm";
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    std::string log;
    while (std::chrono::steady_clock::now() < deadline) {
      log = folder_.Read("xterm.log");
      if (log.find(text) != std::string::npos) return log;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ADD_FAILURE() << "the xterm never showed \"" << text << "\":\n"
                  << log << folder_.Read("xterm.out");
    return log;
  }
  /// Ends dialfee as a signal would, waits for the script in the xterm to end, and returns
  /// the xterm's whole log.
  std::string EndDialfee() {
    std::string pid = folder_.Read("dialfee.pid");
    EXPECT_FALSE(pid.empty());
    if (!pid.empty()) kill(std::stoi(pid), SIGTERM);
    EXPECT_TRUE(WaitForEnd(xterm_)) << "the script in the xterm did not end";
    xterm_ = -1;
    return folder_.Read("xterm.log");
  }

  E2eFolder folder_;
  std::string display_;
  pid_t xvfb_ = -1;
  pid_t xterm_ = -1;
};

const char kAskFor25Rows[] = "\x1b[8;25;80t";
const char kBackTo24Rows[] = "\x1b[8;24;80t";
const char kNotice[] = "Please make the terminal at least 80 x 25 (now 80 x 24)";

TEST_F(XtermWindowTest, WithWindowOperationsTheTerminalGets25RowsAndItsOldSizeBackAtTheEnd) {
  std::string log = StartAndWaitFor(true, "Exit DIALFEE");
  EXPECT_EQ(Count(log, kAskFor25Rows), 1u) << log;
  log = EndDialfee();
  EXPECT_EQ(folder_.Read("size.before"), "24 80\n");
  EXPECT_EQ(folder_.Read("status"), "143\n");
  EXPECT_EQ(Count(log, kBackTo24Rows), 1u) << log;
  EXPECT_EQ(folder_.Read("size.after"), "24 80\n");
}

TEST_F(XtermWindowTest, WithoutThemTheNoticeNamesTheWaysTo25Rows) {
  std::string log = StartAndWaitFor(false, "the terminal's setting");
  EXPECT_EQ(Count(log, kAskFor25Rows), 1u) << log;
  for (const char* part :
       {kNotice, "Ctrl-C ends the program",
        "To get 25 rows: in xterm, tick Allow Window Ops (Ctrl + right button) and start",
        "again, or open it with xterm -geometry 80x25; elsewhere, the terminal's setting"}) {
    EXPECT_NE(log.find(part), std::string::npos) << part << "\n" << log;
  }
  EXPECT_EQ(log.find("Exit DIALFEE"), std::string::npos) << log;
  log = EndDialfee();
  EXPECT_EQ(folder_.Read("size.before"), "24 80\n");
  EXPECT_EQ(folder_.Read("status"), "143\n");
  // The size was never changed, so nothing is given back.
  EXPECT_EQ(Count(log, kBackTo24Rows), 0u) << log;
  EXPECT_EQ(folder_.Read("size.after"), "24 80\n");
}

}  // namespace
