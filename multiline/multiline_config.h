// LINEJOIN's configuration: the fake directory and the per-line logs and history files,
// kept in DIALFEE.CML in the current directory.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/counted.h"

inline constexpr const char* kMultilineConfigFileName = "DIALFEE.CML";
inline constexpr const char* kMultilineVersionText = "1.130 ml";
/// Lines the configuration holds; a run never combines more.
constexpr int kMaxLines = 20;
/// Characters of a stored path.
constexpr std::size_t kMultilinePathLength = 45;

using MultilinePath = Counted<kMultilinePathLength>;

struct MultilineConfig {
  MultilinePath fakeDir;
  /// Line n (1 to 20) at index n - 1; LogFile() and HistoryFile() take n.
  std::array<MultilinePath, kMaxLines> logFiles;
  std::array<MultilinePath, kMaxLines> historyFiles;
  std::uint8_t lineCount = 1;

  MultilinePath& LogFile(int n) { return logFiles[static_cast<std::size_t>(n - 1)]; }
  const MultilinePath& LogFile(int n) const { return logFiles[static_cast<std::size_t>(n - 1)]; }
  MultilinePath& HistoryFile(int n) { return historyFiles[static_cast<std::size_t>(n - 1)]; }
  const MultilinePath& HistoryFile(int n) const {
    return historyFiles[static_cast<std::size_t>(n - 1)];
  }
};

/// The one configuration of the run.
MultilineConfig& TheMultilineConfig();

/// Every path "n/a", one line.
void ResetMultilineConfig();
/// The 44 lines of DIALFEE.CML for config, each ended by CR LF.
std::string MultilineConfigText(const MultilineConfig& config);
/// Writes DIALFEE.CML (replaced atomically); a failure is an unexpected file error.
void SaveMultilineConfig();
/// Whether DIALFEE.CML is there (without it the start is a first start: RunFirstStart).
bool MultilineConfigExists();
/// Reads DIALFEE.CML into the configuration; a file that cannot be opened is an unexpected
/// file error. A number of lines above 20 is taken as 20, and a closing message on standard
/// error says so.
void LoadMultilineConfig();
