// The one way out of the process. The screen registers a hook that leaves full-screen mode
// and prints what the screen holds; tests replace the final exit to catch the status.
#pragma once

#include <functional>
#include <string_view>

/// Runs the end hook, then ends the process with status.
[[noreturn]] void EndProcess(int status);
/// The unexpected file error: "Runtime error N" on standard error, status N (a DOS code).
[[noreturn]] void UnexpectedFileError(int dosCode);
/// Ends with a message on standard error and status 1 (input ended while a key was awaited).
[[noreturn]] void EndWithMessage(std::string_view message, int status);

/// A line for standard error that the process end prints after the screen has left
/// full-screen mode, so that it stays readable in a terminal too.
void AddClosingMessage(std::string_view line);

void SetEndHook(std::function<void()> hook);
/// The function that finally ends the process; it must not return (tests throw).
void SetExitForTest(std::function<void(int)> exitFunction);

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
