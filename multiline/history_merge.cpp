// The lines' histories joined in time order.
#include "multiline/history_merge.h"

#include <cstdint>
#include <string_view>
#include <tuple>

bool EarlierCall(const HistoryRecord& a, const HistoryRecord& b) {
  return std::tie(a.year, a.month, a.day, a.hour, a.minute) <
         std::tie(b.year, b.month, b.day, b.hour, b.minute);
}

void HistoryMerge::Add(const std::string& path) {
  auto line = std::make_unique<Line>();
  line->reader.OpenForPass(path, false);  // up to 20 at once: not each with a reading thread
  line->hasNext = line->reader.Next(&line->next);
  lines_.push_back(std::move(line));
}

void HistoryMerge::WriteTo(CombinedFileWriter* combined) {
  std::uint8_t bytes[kHistoryRecordSize];
  for (;;) {
    // A line's record is taken only when it is earlier than every lower line's, so among
    // equal times the lowest line comes first. The lines are at most 20: a scan is enough.
    Line* earliest = nullptr;
    for (const std::unique_ptr<Line>& line : lines_) {
      if (line->hasNext && (earliest == nullptr || EarlierCall(line->next, earliest->next))) {
        earliest = line.get();
      }
    }
    if (earliest == nullptr) break;
    EncodeHistoryRecord(earliest->next, bytes);
    combined->Write(std::string_view(reinterpret_cast<const char*>(bytes), sizeof bytes));
    earliest->hasNext = earliest->reader.Next(&earliest->next);
  }
  for (const std::unique_ptr<Line>& line : lines_) line->reader.Close();
  lines_.clear();
}
