// The lines' histories joined in time order: at each step the combined history gets the
// earliest of the lines' next records, each line's records taken in its own file order.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "history/history_file.h"
#include "history/history_record.h"
#include "multiline/output_file.h"

/// True when call a's stored time comes before call b's: year, month, day, hour and minute
/// compared as numbers, in that order (the record holds no seconds).
bool EarlierCall(const HistoryRecord& a, const HistoryRecord& b);

/// The histories of the lines, held open from the line that names each to the merge, so
/// every file is read once.
class HistoryMerge {
 public:
  /// Opens the next line's history as a pass opens one (missing, empty or ending in a
  /// partial record is an unexpected file error, raised here) and reads its first record.
  void Add(const std::string& path);
  /// Writes every record of the lines to combined, field by field: at each step the earliest
  /// of the lines' next records, among equal times the one of the lowest line. Lines whose
  /// histories are each in time order give one history in time order. Closes the files.
  void WriteTo(CombinedFileWriter* combined);

 private:
  struct Line {
    HistoryReader reader;
    HistoryRecord next;
    bool hasNext = false;
  };
  std::vector<std::unique_ptr<Line>> lines_;
};
