// The one way out of the process. The screen registers a hook that leaves full-screen mode
// and prints what the screen holds; tests replace the final exit to catch the status. Fatal
// signals and every end remove the temporary files a run has in progress.
#pragma once

#include <signal.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

/// Runs the end hook, then ends the process with status.
[[noreturn]] void EndProcess(int status);
/// The unexpected file error: one line naming the file (its POSIX path, shown absolute) and
/// the reason ("dialfee: /srv/fido/DIALFEE.SET: 961 bytes is not a whole number of 74-byte
/// records"), then "Runtime error N" on standard error; status N (a DOS code).
[[noreturn]] void UnexpectedFileError(int dosCode, std::string_view file, std::string_view reason);
/// The POSIX path made absolute and normal, as the lines that name a file show it, so that a
/// cron mail names the place whatever the folder the job ran in; empty when the current
/// folder cannot be told.
std::string AbsolutePath(std::string_view path);
/// The name that the program's own lines on standard error start with ("dialfee" unless set).
void SetProgramName(std::string_view name);
/// text as one of the program's own lines: "dialfee: " + text (or the name set).
std::string ProgramMessage(std::string_view text);
/// The system's text for an errno value, e.g. "No space left on device".
std::string ErrnoText(int err);
/// Ends with a message on standard error and status 1 (input ended while a key was awaited).
[[noreturn]] void EndWithMessage(std::string_view message, int status);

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
/// line as it is printed: control bytes (0-31, 127 and the C1 controls in UTF-8 form) as
/// \xNN, so that no text from a file can steer the terminal.
std::string PrintableLine(std::string_view line);

void SetEndHook(std::function<void()> hook);
/// The function that finally ends the process; it must not return (tests throw).
void SetExitForTest(std::function<void(int)> exitFunction);
/// Drops the closing messages noted so far, unprinted.
void ForgetClosingMessagesForTest();

/// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, so that no file opened
/// later takes the place of standard input, output or error. Called first by both programs.
void OpenStandardDescriptors();
/// Ignores SIGXFSZ, so that a write past the file-size limit (ulimit -f) fails with EFBIG and
/// ends as any failed write does (the file named, Runtime error 101, no torn file) instead of
/// killing the process without a word. Called at start by both programs.
void IgnoreFileSizeSignal();

/// The files a run may have in progress under a name of their own: the message being
/// written and a replacement being written (where the file system has no unnamed files), the
/// tariff editor's copy of the table, which always has its name, and LINEJOIN's two combined
/// files (where there are no unnamed files, or until they are renamed into place).
enum TemporaryFileSlot : int {
  kMessageTemporary = 0,
  kReplacementTemporary = 1,
  kCostTableTemporary = 2,
  kCombinedHistoryTemporary = 3,
  kCombinedLogTemporary = 4,
  kTemporaryFileSlots = 5,
};
/// Notes the named temporary file path in slot, for removal if the run ends before it is
/// complete.
void NoteTemporaryFile(TemporaryFileSlot slot, std::string_view path);
/// The file of slot was moved into place or removed.
void ForgetTemporaryFile(TemporaryFileSlot slot);
/// Removes the noted temporary files. Safe in a signal handler.
void RemoveTemporaryFiles();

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

/// DOS codes of the unexpected file errors.
enum DosError : int {
  kFileNotFound = 2,
  kPathNotFound = 3,
  kTooManyOpenFiles = 4,
  kAccessDenied = 5,
  kReadError = 100,
  kWriteError = 101,
  kFileNotOpen = 103,
};
/// The DOS code for a failed open, read or write (errno given); readDefault for codes
/// that say nothing particular.
int DosCodeOf(int errnoValue, int fallback);
