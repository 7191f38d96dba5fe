// DIALFEE's history file: its name from the settings, and the progress bar its passes draw.
// The record and the reader live in history/ (shared with LINEJOIN).
#pragma once

#include <cstdint>
#include <string>

#include "history/history_file.h"
#include "history/history_record.h"
#include "screen/progress_bar.h"

/// The settings' historyDir followed directly by OUTBOUND.HIS (a DOS-style name).
std::string HistoryFileName();
/// HistoryFileName() as a POSIX path, matched without regard to case.
std::string HistoryFilePath();

/// The bar of a pass over the history: 40 blocks when the last record has been read.
using HistoryBar = ProgressBar;
/// Full blocks of the history bar after recordsRead of recordCount.
inline int HistoryBarBlocks(std::int64_t recordsRead, std::int64_t recordCount) {
  return ProgressBlocks(recordsRead, recordCount);
}
/// Writes HistoryBarBlocks full blocks (219) at x, y in the given colours.
inline void DrawHistoryBar(std::int64_t recordsRead, std::int64_t recordCount, int x, int y,
                           int fore, int back) {
  DrawProgressBar(recordsRead, recordCount, x, y, fore, back);
}
