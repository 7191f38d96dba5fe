// LINEJOIN's combining run: the per-line history files joined in time order and the logs
// in line order, into one OUTBOUND.HIS and one FD.LOG in the fake directory.
#pragma once

#include <cstddef>
#include <cstdio>

/// Log lines are carried over as their first this many characters.
constexpr std::size_t kCombinedLogLineLength = 120;

/// Joins lines 1 to lineCount of the configuration into the fake directory and writes the
/// console lines to console. Both combined files are replaced only when every line has been
/// combined: a missing or cut history file, or a failed write, is an unexpected file error
/// that leaves the former pair as it was. A log that cannot be opened gives "Dos error !!!",
/// is named on standard error and is left out.
void CombineLines(std::FILE* console = stdout);
/// The closing console lines.
void ShowReady(std::FILE* console = stdout);
