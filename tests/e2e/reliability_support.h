// Runs of dialfee (or linejoin) under faults for the reliability tests: started in the
// background so that a test can signal them or start many at once, with standard descriptors
// closed or a limit on the size of the files they write.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/e2e_support.h"

namespace reliability {

struct Launch {
  std::string program = DIALFEE_BIN;
  std::string folder;             ///< current directory of the run
  std::vector<std::string> args;  ///< parameters after the program name
  std::string input;              ///< bytes on standard input (a file)
  bool keepInputOpen = false;     ///< standard input a pipe that stays open: keys never end
  bool closeInput = false;        ///< standard input closed, as with <&-
  bool closeOutput = false;       ///< standard output and error closed, as with >&- 2>&-
  /// With SIGXFSZ ignored: writes past it fail, as on a full disk. Standard error then goes
  /// through a pipe, so that the limit does not cut the lines it captures.
  rlim_t fileSizeLimit = RLIM_INFINITY;
};

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

/// A running dialfee (or the program of the launch).
class Child {
 public:
  explicit Child(const Launch& launch) {
    static int serial = 0;
    const std::string base = launch.folder + "/.child" + std::to_string(++serial);
    outPath_ = base + ".out";
    errPath_ = base + ".err";
    const std::string inPath = base + ".in";
    std::ofstream(inPath, std::ios::binary) << launch.input;
    int pipeFds[2] = {-1, -1};
    if (launch.keepInputOpen && pipe(pipeFds) != 0) return;
    std::vector<std::string> words = {launch.program};
    words.insert(words.end(), launch.args.begin(), launch.args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    // Closed by the exec: the parent goes on once the program runs, so that the descriptors
    // the child inherited are gone by then.
    int execPipe[2] = {-1, -1};
    if (pipe2(execPipe, O_CLOEXEC) != 0) return;
    int errPipe[2] = {-1, -1};
    if (launch.fileSizeLimit != RLIM_INFINITY && pipe(errPipe) != 0) return;
    std::fflush(stdout);
    std::fflush(stderr);
    pid_ = fork();
    if (pid_ != 0) {
      close(execPipe[1]);
      char failed = 0;
      while (read(execPipe[0], &failed, 1) < 0 && errno == EINTR) {
      }
      close(execPipe[0]);
      if (launch.keepInputOpen) {
        close(pipeFds[0]);
        inputPipe_ = pipeFds[1];
      }
      if (errPipe[0] >= 0) {
        close(errPipe[1]);
        errPipe_ = errPipe[0];
      }
      unlink(inPath.c_str());
      return;
    }
    // The child: only calls that are safe after fork, then the program.
    if (chdir(launch.folder.c_str()) != 0) _exit(126);
    const int in = launch.keepInputOpen ? pipeFds[0] : open(inPath.c_str(), O_RDONLY);
    const int out = open(outPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err =
        errPipe[1] >= 0 ? errPipe[1] : open(errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    for (int fd = 3; fd < 256; ++fd) {
      if (fd != execPipe[1]) close(fd);
    }
    if (launch.closeInput) close(0);
    if (launch.closeOutput) {
      close(1);
      close(2);
    }
    // The signals a test sends act as in a cron job's run, even when the suite was started in
    // the background (SIGINT and SIGQUIT ignored).
    for (const int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP}) signal(sig, SIG_DFL);
    signal(SIGXFSZ, SIG_IGN);
    const struct rlimit limit = {launch.fileSizeLimit, launch.fileSizeLimit};
    setrlimit(RLIMIT_FSIZE, &limit);
    const struct rlimit noCore {};
    setrlimit(RLIMIT_CORE, &noCore);
    execv(argv[0], argv.data());
    const char failed = 1;
    if (write(execPipe[1], &failed, 1) < 0) _exit(127);
    _exit(127);
  }
  ~Child() {
    if (pid_ > 0 && !waited_) {
      kill(pid_, SIGKILL);
      Wait();
    }
    if (inputPipe_ >= 0) close(inputPipe_);
    if (errPipe_ >= 0) close(errPipe_);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return pid_; }
  /// Types bytes into the open standard input (keepInputOpen).
  void Write(const std::string& bytes) const {
    if (inputPipe_ >= 0 && write(inputPipe_, bytes.data(), bytes.size()) < 0) return;
  }
  void Signal(int sig) const { kill(pid_, sig); }
  /// Whether the process has ended (it stays to be waited for).
  bool Ended() const {
    siginfo_t info{};
    info.si_pid = 0;
    return waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid != 0;
  }
  /// Sends SIGSTOP and waits until the process has stopped (true) or ended (false); it stays
  /// to be waited for.
  bool Stop() const {
    kill(pid_, SIGSTOP);
    siginfo_t info{};
    while (waitid(P_PID, static_cast<id_t>(pid_), &info, WSTOPPED | WEXITED | WNOWAIT) != 0) {
      if (errno != EINTR) return false;
    }
    return info.si_code == CLD_STOPPED;
  }

  /// Waits up to 60 s for a descriptor of the process to name a file whose path ends in
  /// suffix; false when the process ended first or never opened it.
  bool WaitForOpenFile(const std::string& suffix) const {
    const std::string fdDir = "/proc/" + std::to_string(pid_) + "/fd";
    for (int i = 0; i < 60000; ++i) {
      std::error_code gone;
      for (const auto& entry : std::filesystem::directory_iterator(fdDir, gone)) {
        std::error_code closed;  // a descriptor closed while the list is read
        const std::string target = std::filesystem::read_symlink(entry.path(), closed).string();
        if (target.size() >= suffix.size() &&
            target.compare(target.size() - suffix.size(), suffix.size(), suffix) == 0) {
          return true;
        }
      }
      if (gone || Ended()) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }

  /// Waits for the end (at most 60 s, then kills); the status is the exit status, or 1000 +
  /// the signal that ended the process.
  RunResult Wait() {
    RunResult result;
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        result.err = "timed out\n";
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    waited_ = true;
    if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.status = 1000 + WTERMSIG(status);
    result.out = ReadFile(outPath_);
    result.err += ReadFile(errPath_);
    if (errPipe_ >= 0) {
      // The program has ended: what it wrote waits in the pipe (a few lines).
      char buffer[4096];
      for (ssize_t n; (n = read(errPipe_, buffer, sizeof buffer)) > 0;) {
        result.err.append(buffer, static_cast<std::size_t>(n));
      }
      close(errPipe_);
      errPipe_ = -1;
    }
    unlink(outPath_.c_str());
    unlink(errPath_.c_str());
    return result;
  }

 private:
  pid_t pid_ = -1;
  int inputPipe_ = -1;
  int errPipe_ = -1;
  bool waited_ = false;
  std::string outPath_;
  std::string errPath_;
};

inline RunResult RunToEnd(const Launch& launch) { return Child(launch).Wait(); }

/// Names in a folder, sorted; the runs' own capture files left out.
inline std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(".child", 0) != 0) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace reliability
