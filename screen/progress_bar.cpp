// The progress bar of passes over a file.
#include "screen/progress_bar.h"

#include "screen/screen.h"

int ProgressBlocks(std::int64_t done, std::int64_t total, int length) {
  if (total <= 0 || done <= 0 || length <= 0) return 0;
  if (done >= total) return length;
  // done / total * length rounded half up, in whole numbers so that halves are exact.
  return static_cast<int>((done * 2 * length + total) / (2 * total));
}

void DrawProgressBar(std::int64_t done, std::int64_t total, int x, int y, int fore, int back,
                     int length) {
  const int blocks = ProgressBlocks(done, total, length);
  if (blocks > 0) PutText(x, y, fore, back, CharRun(blocks, cp437::kFullBlock));
}

void ProgressBar::Update(std::int64_t done, std::int64_t total) {
  const int blocks = ProgressBlocks(done, total, length_);
  if (blocks == blocks_) return;
  blocks_ = blocks;
  if (blocks > 0) PutText(x_, y_, fore_, back_, CharRun(blocks, cp437::kFullBlock));
  RefreshSoon();
}
