// The processors a run may use: cpu.max texts, a cgroup hierarchy and the affinity mask.
#include "core/processors.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/stat.h>

#include <string>

#include "core/block_reader.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(ProcessorsTest, CpuMaxTexts) {
  struct Case {
    const char* text;
    int processors;
  } const cases[] = {
      {"max 100000\n", 0},     {"200000 100000\n", 2},
      {"150000 100000", 2},    {"100000 100000\n", 1},
      {"50000 100000\n", 1},   {"1 100000\n", 1},
      {"400000 100000 \n", 4}, {"", 0},
      {"200000\n", 0},         {"-1 100000\n", 0},
      {"x 100000\n", 0},       {"200000 0\n", 0},
      {"200000 100000x\n", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ProcessorsOfCpuMax(c.text), c.processors) << '"' << c.text << '"';
  }
}

// The lowest limit on the way from the cgroup up to the root counts; the v1 lines of a
// hybrid system are not the unified hierarchy's.
TEST(ProcessorsTest, CgroupLimitIsTheLowestOnTheWayUp) {
  TempDir dir;
  const std::string root = dir.path();
  mkdir((root + "/user").c_str(), 0755);
  mkdir((root + "/user/job").c_str(), 0755);
  mkdir((root + "/user/job/run").c_str(), 0755);
  dir.Write("user/cpu.max", "300000 100000\n");
  dir.Write("user/job/cpu.max", "max 100000\n");
  dir.Write("user/job/run/cpu.max", "max 100000\n");
  EXPECT_EQ(CgroupProcessorLimit(root, "0::/user/job/run\n"), 3);
  dir.Write("user/job/cpu.max", "120000 100000\n");
  EXPECT_EQ(CgroupProcessorLimit(root, "0::/user/job/run\n"), 2);
  EXPECT_EQ(CgroupProcessorLimit(root, "4:memory:/x\n1:cpu:/\n0::/user/job/run\n"), 2);
  EXPECT_EQ(CgroupProcessorLimit(root, "0::/user\n"), 3);
  EXPECT_EQ(CgroupProcessorLimit(root, "0::/\n"), 0);
  EXPECT_EQ(CgroupProcessorLimit(root, "0::/elsewhere\n"), 0);
  EXPECT_EQ(CgroupProcessorLimit(root, "1:cpu:/user/job/run\n"), 0);
  EXPECT_EQ(CgroupProcessorLimit(root, ""), 0);
}

// A thread pinned to one processor may use one, whatever the machine has; and a file is
// then read where it is used, not ahead on a thread that would only take turns with it.
TEST(ProcessorsTest, AffinityMaskDecidesTheReadingAhead) {
  cpu_set_t saved;
  ASSERT_EQ(sched_getaffinity(0, sizeof saved, &saved), 0);
  int first = 0;
  while (!CPU_ISSET(first, &saved)) ++first;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  const int pinned = UsableProcessors();

  TempDir dir;
  dir.Write("big", std::string(10 * BlockReader::kBlockSize, 'x'));
  BlockReader reader;
  ASSERT_EQ(reader.Open(dir.path() + "/big"), 0);
  reader.ReadAhead();
  const bool aheadWhenPinned = reader.ReadsAhead();
  reader.Close();
  ASSERT_EQ(sched_setaffinity(0, sizeof saved, &saved), 0);

  EXPECT_EQ(pinned, 1);
  EXPECT_FALSE(aheadWhenPinned);
  const int usable = UsableProcessors();
  EXPECT_GE(usable, 1);
  EXPECT_LE(usable, CPU_COUNT(&saved));
  ASSERT_EQ(reader.Open(dir.path() + "/big"), 0);
  reader.ReadAhead();
  EXPECT_EQ(reader.ReadsAhead(), usable >= 2);
}

}  // namespace
