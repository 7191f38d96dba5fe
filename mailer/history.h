// DIALFEE's history file: its name from the settings. The record and the reader live in
// history/ (shared with LINEJOIN).
#pragma once

#include <string>

#include "history/history_file.h"

/// The settings' historyDir followed directly by OUTBOUND.HIS (a DOS-style name).
std::string HistoryFileName();
/// HistoryFileName() as a POSIX path, matched without regard to case.
std::string HistoryFilePath();
