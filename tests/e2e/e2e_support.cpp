// Running the binaries in temporary folders.
#include "tests/e2e/e2e_support.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

// Starts a program as a child process in a chosen folder and turns what it leaves into a
// RunResult. StartRun passes standard input, output and error through files on disk, and FinishRun
// waits, reads those files back and deletes them, so each started run is finished once. RunProgram
// does both in one go, while RunAtOnce starts the whole list before the first wait. The dialfee
// helpers build on RunProgram, and the netmail readers look at the folder after a run has ended.
extern char** environ;

namespace {

// Stops at end of file and also on a read error, so a descriptor of -1 from a failed open gives an
// empty text.
std::string ReadAll(int fd) {
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return text;
}

/// A run started in the background, its output going to files of its own.
struct StartedRun {
  pid_t pid = -1;
  std::string inPath, outPath, errPath;
  std::string failure;  ///< why it could not be started
};

/// Starts program with the options; base names the captured files (base.in, .out, .err).
StartedRun StartRun(const std::string& program, const RunOptions& options,
                    const std::string& base) {
  StartedRun run;
  std::vector<std::string> words;
  // With a time set, faketime is the program started and the real one becomes its parameter:
  // faketime, "1999-03-05 06:00:00", the dialfee path, FRIDAY.
  if (!options.fakeTime.empty()) {
    words = {"faketime", options.fakeTime};
  }
  words.push_back(program);
  words.insert(words.end(), options.args.begin(), options.args.end());
  // The pointers lead into the strings of words, so words must not change from here until the
  // spawn.
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  run.inPath = base + ".in";
  run.outPath = base + ".out";
  run.errPath = base + ".err";
  {
    // The block closes the file before the spawn, so the child finds the whole input there; an
    // empty input is an immediate end of file.
    std::ofstream in(run.inPath, std::ios::binary);
    in << options.input;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, run.inPath.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, run.outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addopen(&actions, 2, run.errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  // File actions run in the order they were added. The change of folder comes last, so a relative
  // base is still opened from the test's own directory.
  posix_spawn_file_actions_addchdir_np(&actions, options.folder.c_str());
  // faketime preloads its library ahead of the sanitizer runtime of a sanitized build; the
  // runtime's link-order check would refuse to start.
  std::vector<std::string> environment;
  std::string asanOptions = "ASAN_OPTIONS=verify_asan_link_order=0";
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    // Extends options that are already set and keeps a single entry: ASAN_OPTIONS=detect_leaks=0
    // becomes ASAN_OPTIONS=detect_leaks=0:verify_asan_link_order=0.
    if (entry.rfind("ASAN_OPTIONS=", 0) == 0) {
      asanOptions = entry + ":verify_asan_link_order=0";
    } else {
      environment.push_back(entry);
    }
  }
  environment.push_back(asanOptions);
  std::vector<char*> envp;
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  // Looks a name without a slash up in PATH, which faketime and python3 need. The error comes back
  // as the return value.
  const int rc = posix_spawnp(&run.pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    run.pid = -1;
    run.failure = "cannot start " + words[0];
  }
  return run;
}

/// Waits for the run (killed after timeoutSeconds) and collects what it wrote.
RunResult FinishRun(const StartedRun& run, int timeoutSeconds) {
  RunResult result;
  // A run that never started keeps status -1 and gives its reason as the error text.
  if (run.pid < 0) {
    result.err = run.failure;
    unlink(run.inPath.c_str());
    return result;
  }
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  for (;;) {
    // Polls without blocking so that the deadline can be checked between tries, about every 5 ms.
    const pid_t done = waitpid(run.pid, &status, WNOHANG);
    if (done == run.pid) break;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(run.pid, SIGKILL);
      // Collects the killed child, so that no zombie stays behind.
      waitpid(run.pid, &status, 0);
      result.err = "timed out\n";
      break;
    }
    usleep(5000);
  }
  // A child ended by a signal has no exit code, so its status stays -1.
  if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
  const int outFd = open(run.outPath.c_str(), O_RDONLY);
  result.out = ReadAll(outFd);
  close(outFd);
  const int errFd = open(run.errPath.c_str(), O_RDONLY);
  // Appends, so that "timed out" stays in front of what the program wrote.
  result.err += ReadAll(errFd);
  close(errFd);
  // The capture files lie in the run's folder by default; tests that list the folder must not find
  // them.
  unlink(run.inPath.c_str());
  unlink(run.outPath.c_str());
  unlink(run.errPath.c_str());
  return result;
}

}  // namespace

RunResult RunProgram(const std::string& program, const RunOptions& options) {
  return FinishRun(StartRun(program, options, options.folder + "/.run"), options.timeoutSeconds);
}

std::vector<RunResult> RunAtOnce(const std::string& program, const std::vector<RunOptions>& runs) {
  std::vector<StartedRun> started;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    // The index keeps runs that share a folder apart: .run0.out, .run1.out.
    started.push_back(StartRun(program, runs[i], runs[i].folder + "/.run" + std::to_string(i)));
  }
  std::vector<RunResult> results;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    // The timeout counts from the moment this run's turn to be waited for comes.
    results.push_back(FinishRun(started[i], runs[i].timeoutSeconds));
  }
  return results;
}

RunResult RunDialfee(const RunOptions& options) { return RunProgram(DIALFEE_BIN, options); }
RunResult RunLinejoin(const RunOptions& options) { return RunProgram(LINEJOIN_BIN, options); }

// copy_file refuses to overwrite, so call this before writing files of the same names.
void E2eFolder::CopyDemo() const {
  for (const auto& entry :
       std::filesystem::directory_iterator(std::string(DIALFEE_SOURCE_DIR) + "/examples/demo")) {
    std::filesystem::copy_file(entry.path(),
                               std::filesystem::path(path()) / entry.path().filename());
  }
}

bool HaveProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    if (access((dir + "/" + name).c_str(), X_OK) == 0) return true;
  }
  return false;
}

RunResult RunDialfeeAt(const E2eFolder& folder, const std::string& word, const std::string& when) {
  RunOptions options;
  options.folder = folder.path();
  options.args = {word};
  options.fakeTime = when;
  return RunDialfee(options);
}

std::vector<std::string> NetmailNames(const E2eFolder& folder) {
  std::vector<std::string> names;
  const std::filesystem::path dir = std::filesystem::path(folder.path()) / "NETMAIL";
  if (!std::filesystem::exists(dir)) return names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  // The directory gives its entries in no fixed order. The sort is by text, so 10.msg comes before
  // 2.msg.
  std::sort(names.begin(), names.end());
  return names;
}

std::string MessageBody(const E2eFolder& folder, const std::string& name) {
  const std::string message = folder.Read("NETMAIL/" + name);
  const std::size_t pid = message.find("\x01PID: ");
  if (pid == std::string::npos) return "";
  return message.substr(message.find('\r', pid) + 1);
}
