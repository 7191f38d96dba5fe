// The run lock: taken, shared within the process, waited for when another run holds it,
// and left out (said once) where no lock can be taken.
#include "run/run_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "core/process.h"
#include "tests/support/test_support.h"

namespace {

class RunLockTest : public ScreenTest {
 protected:
  void TearDown() override {
    if (other >= 0) close(other);
    ScreenTest::TearDown();
  }
  /// Whether another open of the lock file (another run) could take the lock now.
  bool OtherRunCouldLock() {
    if (other < 0) other = open((dir->path() + "/.dialfee-lock").c_str(), O_RDONLY);
    if (flock(other, LOCK_EX | LOCK_NB) != 0) return false;
    flock(other, LOCK_UN);
    return true;
  }
  /// Takes the lock as another run would; it keeps it until released.
  void HoldAsAnotherRun() {
    dir->Write(".dialfee-lock", "");
    other = open((dir->path() + "/.dialfee-lock").c_str(), O_RDONLY);
    ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
  }
  int Waited() const { return std::accumulate(delays.begin(), delays.end(), 0); }

  int other = -1;
};

TEST_F(RunLockTest, IsTakenAtOnceAndReleasedByTheLastHold) {
  std::optional<RunLockHold> outer(std::in_place);
  EXPECT_EQ(outer->state(), RunLockState::kHeld);
  EXPECT_TRUE(dir->Exists(".dialfee-lock"));
  EXPECT_FALSE(OtherRunCouldLock());
  {
    // The Friday run's hold, then the CostWatch check's inside it: shared, not waited for.
    RunLockHold inner;
    EXPECT_EQ(inner.state(), RunLockState::kHeld);
    EXPECT_TRUE(inner.mayGoOn());
  }
  EXPECT_FALSE(OtherRunCouldLock()) << "the outer hold still has it";
  outer.reset();
  EXPECT_TRUE(OtherRunCouldLock());
  EXPECT_TRUE(delays.empty());
  EXPECT_TRUE(TakeClosingMessages().empty());
}

TEST_F(RunLockTest, AnotherRunsLockIsWaitedForFiveSecondsAtMost) {
  HoldAsAnotherRun();
  {
    RunLockHold hold;
    EXPECT_EQ(hold.state(), RunLockState::kHeldElsewhere);
    EXPECT_FALSE(hold.mayGoOn());
  }
  EXPECT_EQ(Waited(), kRunLockWaitMs);
  EXPECT_EQ(delays.front(), kRunLockPollMs);
  EXPECT_TRUE(TakeClosingMessages().empty()) << "the caller says what it leaves out";

  // Released during the wait: taken at the next look.
  delays.clear();
  TestOs().time.delay = [this](int ms) {
    delays.push_back(ms);
    if (delays.size() == 3) flock(other, LOCK_UN);
  };
  RunLockHold hold;
  EXPECT_EQ(hold.state(), RunLockState::kHeld);
  EXPECT_EQ(delays.size(), 3u);
  EXPECT_EQ(flock(other, LOCK_EX | LOCK_NB), -1);
}

TEST_F(RunLockTest, WhereNoLockCanBeTakenTheRunGoesOnAndSaysSoOnce) {
  const std::string path = dir->path() + "/.dialfee-lock";
  dir->Write("target", "kept");
  const struct {
    const char* name;
    std::function<void()> make;
    std::string why;
  } cases[] = {
      {"a link", [&] { ASSERT_EQ(symlink("target", path.c_str()), 0); }, "is a link"},
      {"a dangling link", [&] { ASSERT_EQ(symlink("nowhere", path.c_str()), 0); }, "is a link"},
      {"a folder", [&] { ASSERT_EQ(mkdir(path.c_str(), 0755), 0); }, "is a folder"},
      {"a FIFO", [&] { ASSERT_EQ(mkfifo(path.c_str(), 0644), 0); }, "is not a regular file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(path);
    c.make();
    ForgetRunLockForTest();
    {
      RunLockHold first;
      EXPECT_EQ(first.state(), RunLockState::kUnavailable);
      EXPECT_TRUE(first.mayGoOn());
      RunLockHold second;
      EXPECT_EQ(second.state(), RunLockState::kUnavailable);
    }
    RunLockHold later;
    EXPECT_EQ(later.state(), RunLockState::kUnavailable);
    EXPECT_EQ(TakeClosingMessages(),
              std::vector<std::string>{"dialfee: " + path + ": " + c.why +
                                       "; runs at the same time are not kept apart"});
    EXPECT_TRUE(delays.empty());
  }
  EXPECT_EQ(dir->Read("target"), "kept");
  EXPECT_FALSE(dir->Exists("nowhere"));
}

TEST_F(RunLockTest, AnExistingLockFileServesInAFolderThatCannotBeWritten) {
  if (geteuid() == 0) GTEST_SKIP() << "root may write into every folder";
  dir->Write(".dialfee-lock", "");
  chmod((dir->path() + "/.dialfee-lock").c_str(), 0444);
  chmod(dir->path().c_str(), 0555);
  {
    RunLockHold hold;
    EXPECT_EQ(hold.state(), RunLockState::kHeld);
  }
  // The folder's mode back first: nothing can be removed from it before.
  chmod(dir->path().c_str(), 0755);
  EXPECT_TRUE(std::filesystem::remove(dir->path() + "/.dialfee-lock"));
}

TEST_F(RunLockTest, TheBusyLineNamesTheFileAndWhatTheRunLeftOut) {
  EXPECT_EQ(RunLockBusyMessage("CostWatch check skipped"),
            "dialfee: " + dir->path() +
                "/.dialfee-lock: held by another run for 5 s; "
                "CostWatch check skipped");
}

}  // namespace
