// The progress bar of passes over a file.
#include "screen/progress_bar.h"

#include <cstdint>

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

namespace {

// The first count after done at which the bar has more blocks than at done; the largest
// count when it never grows again.
std::int64_t NextGrowth(std::int64_t done, std::int64_t total, int length) {
  constexpr std::int64_t kNever = INT64_MAX;
  const int blocks = ProgressBlocks(done, total, length);
  if (total <= 0 || length <= 0 || blocks >= length) return kNever;
  // blocks + 1 is reached where done * 2 * length + total >= (blocks + 1) * 2 * total.
  const std::int64_t twice = 2 * static_cast<std::int64_t>(length);
  std::int64_t next = ((2 * blocks + 1) * total + twice - 1) / twice;
  if (next > total) next = total;
  if (next <= done) next = done + 1;
  while (next > done + 1 && ProgressBlocks(next - 1, total, length) > blocks) --next;
  while (ProgressBlocks(next, total, length) == blocks) ++next;
  return next;
}

}  // namespace

void ProgressBar::Recount(std::int64_t done, std::int64_t total) {
  total_ = total;
  from_ = done;
  next_ = NextGrowth(done, total, length_);
  const int blocks = ProgressBlocks(done, total, length_);
  if (blocks == blocks_) return;
  blocks_ = blocks;
  if (blocks > 0) PutText(x_, y_, fore_, back_, CharRun(blocks, cp437::kFullBlock));
  RefreshSoon();
}
