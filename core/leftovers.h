// Temporary files that a run ended by kill -9 left behind (a complete copy named but not yet
// renamed into place), found by their names and removed by a later run.
#pragma once

#include <time.h>

#include <string>
#include <string_view>
#include <vector>

/// The form of a temporary file's name: prefix, six ASCII letters or digits (as mkstemp and
/// the unnamed files' naming give them), suffix.
struct TemporaryPattern {
  std::string prefix;  ///< matched without regard to case, as the file names are
  std::string suffix;
};

/// A leftover is removed only when its last change is this long before the time of the
/// removal: the temporary file of a run that is writing it now is never one.
inline constexpr int kLeftoverAgeSeconds = 10 * 60;

/// Whether name is the pattern's prefix, six letters or digits and its suffix, nothing else.
bool IsTemporaryName(std::string_view name, const TemporaryPattern& pattern);

/// Removes from the POSIX directory dir every regular file (never a link or a folder) whose
/// name follows one of patterns and whose last change lies more than kLeftoverAgeSeconds
/// before now. now is the file system's time, as the change time of a file just written in
/// dir gives it, so a clock of a network share that differs from ours does not matter.
/// Returns how many were removed; a file that cannot be removed is left without a word.
int RemoveLeftovers(const std::string& dir, const std::vector<TemporaryPattern>& patterns,
                    const timespec& now);
