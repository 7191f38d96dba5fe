// The progress bar: block counts, colours, and drawing only on change.
#include "screen/progress_bar.h"

#include <string>

#include "tests/support/test_support.h"

namespace {

TEST(ProgressBarTest, BlockCounts) {
  EXPECT_EQ(ProgressBlocks(1, 1), 40);
  for (int i = 1; i <= 10; ++i) EXPECT_EQ(ProgressBlocks(i, 10), 4 * i) << i;
  EXPECT_EQ(ProgressBlocks(1, 80), 1);  // exactly half a block rounds up
  EXPECT_EQ(ProgressBlocks(3, 240), 1);
  EXPECT_EQ(ProgressBlocks(1, 81), 0);
  EXPECT_EQ(ProgressBlocks(1, 3), 13);
  EXPECT_EQ(ProgressBlocks(2, 3), 27);
  EXPECT_EQ(ProgressBlocks(0, 10), 0);
  EXPECT_EQ(ProgressBlocks(5, 0), 0);
  EXPECT_EQ(ProgressBlocks(12, 10), 40);  // never past the window
}

class ProgressBarScreenTest : public ScreenTest {};

TEST_F(ProgressBarScreenTest, BarDrawsFullBlocksInItsColours) {
  DrawProgressBar(3, 10, 20, 20, 1, 1);
  EXPECT_EQ(Text(20, 20, 13), std::string(12, '\xDB') + " ");
  EXPECT_EQ(Fore(20, 20), 1);
  EXPECT_EQ(Back(31, 20), 1);
  DrawProgressBar(10, 10, 2, 2, 1, 0);
  EXPECT_EQ(Text(2, 2, 41), std::string(40, '\xDB') + " ");
  EXPECT_EQ(Back(2, 2), 0);
}

TEST_F(ProgressBarScreenTest, BarRedrawsOnlyWhenTheBlockCountChanges) {
  ProgressBar bar(20, 20, 1, 1);
  bar.Update(1, 1000);  // 0 blocks
  EXPECT_EQ(Text(20, 20, 1), " ");
  bar.Update(13, 1000);  // 1 block
  EXPECT_EQ(Text(20, 20, 2), "\xDB ");
  PutText(20, 20, 7, 0, "x");
  bar.Update(14, 1000);  // still 1 block: nothing written
  EXPECT_EQ(Text(20, 20, 1), "x");
  bar.Update(1000, 1000);
  EXPECT_EQ(Text(20, 20, 40), std::string(40, '\xDB'));
  EXPECT_EQ(Text(60, 20, 1), " ");
}

// Counted up one by one, the bar shows ProgressBlocks after every update and is written
// only when that changes, whatever the total.
TEST_F(ProgressBarScreenTest, BarFollowsEveryCountAndWritesOnlyOnChange) {
  for (const std::int64_t total : {1, 2, 3, 39, 40, 41, 79, 80, 81, 121, 1000, 12345}) {
    ClearScreen();
    ProgressBar bar(20, 20, 1, 1);
    int shown = 0;
    for (std::int64_t done = 0; done <= total + 2; ++done) {
      bar.Update(done, total);
      const int blocks = ProgressBlocks(done, total);
      if (blocks != shown) {
        ASSERT_EQ(Text(20, 20, 41), std::string(static_cast<std::size_t>(blocks), '\xDB') +
                                        std::string(41 - static_cast<std::size_t>(blocks), ' '))
            << done << " of " << total;
        shown = blocks;
        PutText(20, 20, 7, 0, "o");  // a mark that any redraw replaces
      } else if (blocks > 0) {
        ASSERT_EQ(Text(20, 20, 1), "o") << "redrawn at " << done << " of " << total;
      }
    }
  }
}

}  // namespace
