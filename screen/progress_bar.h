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
/// records writes the screen at most length times.
class ProgressBar {
 public:
  ProgressBar(int x, int y, int fore, int back, int length = kProgressBarLength)
      : x_(x), y_(y), fore_(fore), back_(back), length_(length) {}
  void Update(std::int64_t done, std::int64_t total);

 private:
  int x_, y_, fore_, back_, length_;
  int blocks_ = -1;
};
