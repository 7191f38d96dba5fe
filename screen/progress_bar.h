// A bar of full blocks that grows from nothing to its length as a pass over a file advances.
#pragma once

#include <cstdint>

/// The length the passes over the history and the log use: columns 20 to 59 of their window.
constexpr int kProgressBarLength = 40;

/// Full blocks after done of total: done / total * length rounded half away from zero, at
/// most length; 0 when total or done is 0 or less.
int ProgressBlocks(std::int64_t done, std::int64_t total, int length = kProgressBarLength);
/// Writes ProgressBlocks full blocks (219) at x, y in the given colours.
void DrawProgressBar(std::int64_t done, std::int64_t total, int x, int y, int fore, int back,
                     int length = kProgressBarLength);

/// The bar of one pass: draws only when the block count changes, so a pass of a million
/// records writes the screen at most length times. An update costs two comparisons until
/// done reaches the next count at which the bar grows.
class ProgressBar {
 public:
  ProgressBar(int x, int y, int fore, int back, int length = kProgressBarLength)
      : x_(x), y_(y), fore_(fore), back_(back), length_(length) {}
  void Update(std::int64_t done, std::int64_t total) {
    if (total == total_ && done >= from_ && done < next_) return;
    Recount(done, total);
  }

 private:
  [[gnu::cold]] void Recount(std::int64_t done, std::int64_t total);

  int x_, y_, fore_, back_, length_;
  int blocks_ = -1;
  std::int64_t total_ = 0;
  std::int64_t from_ = 0;  ///< from done from_ up to next_ (not included) blocks_ stay
  std::int64_t next_ = 0;
};
