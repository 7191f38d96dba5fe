// The unexpected file error that ends a run, and the DOS codes it ends with.
#pragma once

#include <string_view>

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
/// The DOS code for a failed open, read or write (errno given); fallback for codes that say
/// nothing particular.
int DosCodeOf(int errnoValue, int fallback);
/// The unexpected file error: one line naming the file (its POSIX path, shown absolute) and
/// the reason ("dialfee: /srv/fido/DIALFEE.SET: 961 bytes is not a whole number of 74-byte
/// records"), then "Runtime error N" on standard error; status N (a DOS code).
[[noreturn]] void UnexpectedFileError(int dosCode, std::string_view file, std::string_view reason);
