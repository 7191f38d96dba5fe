// The one way out of the process, and the process's start. The screen registers a hook that
// leaves full-screen mode and prints what the screen holds; the final exit goes through the
// door (core/os.h), which a test fakes to catch the status. Fatal signals and every end
// remove the temporary files a run has in progress (core/temporary_files.h).
#pragma once

#include <signal.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

/// Runs the end hook, then ends the process with status.
[[noreturn]] void EndProcess(int status);
/// Ends with a message on standard error and status 1 (input ended while a key was awaited).
[[noreturn]] void EndWithMessage(std::string_view message, int status);
/// Ends with the lines on standard error (as PrintableLine prints them) and status.
[[noreturn]] void EndWithLines(std::initializer_list<std::string_view> lines, int status);

/// A line for standard error that the process end prints after the screen has left
/// full-screen mode, so that it stays readable in a terminal too. Control bytes in it are
/// printed escaped.
void AddClosingMessage(std::string_view line);
/// The closing lines added so far, which the process end then no longer prints (for tests
/// and the fuzz targets, whose runs go on).
std::vector<std::string> TakeClosingMessages();
/// A line for standard output that the process end prints after the screen's closing text
/// (and before the closing messages), e.g. the name of the netmail message a run wrote.
void AddClosingOutput(std::string_view line);

void SetEndHook(std::function<void()> hook);
/// Drops the closing messages noted so far, unprinted.
void ForgetClosingMessagesForTest();

/// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, so that no file opened
/// later takes the place of standard input, output or error. Called first by both programs.
void OpenStandardDescriptors();
/// Ignores SIGXFSZ, so that a write past the file-size limit (ulimit -f) fails with EFBIG and
/// ends as any failed write does (the file named, Runtime error 101, no torn file) instead of
/// killing the process without a word. Called at start by both programs.
void IgnoreFileSizeSignal();

/// Handles the fatal signals. INT, TERM, HUP and QUIT call restore, remove the temporary
/// files and end with status 128 + signal; one that is ignored (nohup) stays ignored. SEGV, BUS,
/// FPE, ILL and ABRT do the same first steps and then take their former course (a core dump, a
/// sanitizer's report). restore (may be nullptr) is called from the handler and must be safe there.
/// Both programs install them first thing, so that every run, with a screen or without, ends so.
void InstallFatalSignalHandlers(void (*restore)());

/// Holds back INT, TERM, HUP and QUIT while it lives: a step that must not be cut in two
/// (LINEJOIN's two renames) runs whole, and a signal that arrives meanwhile acts as the
/// holder goes. kill -9 cannot be held back.
class EndSignalsHeld {
 public:
  EndSignalsHeld();
  ~EndSignalsHeld();
  EndSignalsHeld(const EndSignalsHeld&) = delete;
  EndSignalsHeld& operator=(const EndSignalsHeld&) = delete;

 private:
  sigset_t former_;
};
