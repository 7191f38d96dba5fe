// The lines' histories held open for the merge.
#include "multiline/history_merge.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "core/block_reader.h"
#include "tests/support/record_fixtures.h"
#include "tests/support/temp_dir.h"

namespace {

/// Threads of this process, from /proc/self/status.
int ThreadsNow() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
  }
  return -1;
}

// Up to 20 histories are open at once: none of them is read ahead on a thread of its own
// (with a ring of blocks each), so the merge's threads and memory do not grow with the lines.
TEST(HistoryMergeTest, TheLinesHistoriesAreReadWithoutThreadsOfTheirOwn) {
  TempDir dir;
  std::vector<HistoryRecord> records;
  const std::size_t count = 12 * BlockReader::kBlockSize / kHistoryRecordSize;
  for (std::size_t i = 0; i < count; ++i) {
    records.push_back(fixtures::Call(1 + static_cast<int>(i % 28), 3, 1998, 12, 0, 2, 236,
                                     static_cast<std::uint16_t>(1 + i % 50), 60));
  }
  dir.Write("line.his", fixtures::HistoryBytes(records));
  const int before = ThreadsNow();
  ASSERT_GT(before, 0);
  HistoryMerge merge;
  for (int line = 0; line < 4; ++line) merge.Add(dir.path() + "/line.his");
  EXPECT_EQ(ThreadsNow(), before);
}

}  // namespace
