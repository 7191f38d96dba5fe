// The shared-read open: retries while the file is busy, gives up after the last attempt.
#include "core/open_shared.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/file_errors.h"
#include "tests/support/test_support.h"

namespace {

// Swaps the delay hook for a recorder, so a retry costs no real time and its wait can be checked
// as a number. Bare names such as FD.LOG are found in dir, where the tests write them.
class OpenSharedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProcessStateForTest();
    TestOs().time.delay = [this](int ms) { delays.push_back(ms); };
  }
  void TearDown() override { ResetProcessStateForTest(); }

  // Fails the first failures opens with err, then opens for real; counts the attempts.
  void FailFirstOpens(int failures, int err) {
    // The count goes up before the comparison, so failures = 3 fails calls 1 to 3 and lets call 4
    // open the file. errno has to be set before -1 is returned, since TryOpen turns it into the
    // DOS code.
    TestOs().files.openShared = [this, failures, err](const std::string& path) {
      ++attempts;
      if (attempts <= failures) {
        errno = err;
        return -1;
      }
      return ::open(path.c_str(), O_RDONLY);
    };
  }

  TempDir dir;
  std::vector<int> delays;
  int attempts = 0;
};

TEST_F(OpenSharedTest, OpensAndReadsLines) {
  dir.Write("FD.LOG", "first\r\nsecond\r\n");
  LineReader log;
  ASSERT_EQ(OpenShared(&log, "FD.LOG", kReadDenyNone), 0);
  ASSERT_TRUE(log.IsOpen());
  EXPECT_EQ(log.ReadLine(255), "first");
  EXPECT_EQ(log.ReadLine(255), "second");
  // The newline that ends the last line does not start an empty third one.
  EXPECT_TRUE(log.AtEnd());
  EXPECT_TRUE(delays.empty());
}

TEST_F(OpenSharedTest, NameMatchesWithoutRegardToCase) {
  ASSERT_EQ(mkdir((dir.path() + "/fd").c_str(), 0755), 0);
  dir.Write("fd/fd.log", "line\n");
  LineReader log;
  // Folder and file name both differ in case from the disk, and backslashes separate them;
  // ResolvePath has to settle this before the open.
  ASSERT_EQ(OpenShared(&log, dir.path() + "\\FD\\FD.LOG", kReadDenyNone), 0);
  EXPECT_EQ(log.ReadLine(255), "line");
  LineReader relative;
  ASSERT_EQ(OpenShared(&relative, "FD\\Fd.Log", kReadDenyNone), 0);
  EXPECT_EQ(relative.ReadLine(255), "line");
}

TEST_F(OpenSharedTest, RetriesWhileBusyOrDenied) {
  dir.Write("FD.LOG", "held by the mailer\n");
  for (int err : {EACCES, EPERM, EBUSY, ETXTBSY}) {
    // Both records outlive a pass of the loop. With attempts left at 4, the next error would never
    // be injected, as its first call would already count as the fifth.
    attempts = 0;
    delays.clear();
    FailFirstOpens(3, err);
    LineReader log;
    ASSERT_EQ(OpenShared(&log, "FD.LOG", kReadDenyNone), 0) << err;
    EXPECT_EQ(attempts, 4);
    EXPECT_EQ(delays, std::vector<int>(3, 10));
    EXPECT_EQ(log.ReadLine(255), "held by the mailer");
  }
}

TEST_F(OpenSharedTest, SucceedsOnTheEleventhAttempt) {
  dir.Write("FD.LOG", "x\n");
  // The first try stands before the retry loop, which adds at most 10 more, so ten failures still
  // leave one open that succeeds.
  FailFirstOpens(10, EACCES);
  LineReader log;
  EXPECT_EQ(OpenShared(&log, "FD.LOG", kReadDenyNone), 0);
  EXPECT_EQ(attempts, 11);
  EXPECT_EQ(delays, std::vector<int>(10, 10));
}

TEST_F(OpenSharedTest, GivesUpAfterElevenAttemptsWithTheLastCode) {
  dir.Write("FD.LOG", "x\n");
  FailFirstOpens(1000, EBUSY);
  LineReader log;
  EXPECT_EQ(OpenShared(&log, "FD.LOG", kReadDenyNone), kAccessDenied);
  EXPECT_EQ(attempts, 11);
  // Ten waits for eleven attempts: each wait comes before a retry, and none follows the last
  // failure.
  EXPECT_EQ(delays, std::vector<int>(10, 10));
  EXPECT_FALSE(log.IsOpen());
}

TEST_F(OpenSharedTest, ReturnsTheCodeOfAnErrorThatEndsTheRetries) {
  // Busy twice, then the file is gone: the last attempt's code comes back.
  TestOs().files.openShared = [this](const std::string&) {
    ++attempts;
    // Only access denied keeps the loop going, so ENOENT on the third call ends it after two
    // waits.
    errno = attempts <= 2 ? EACCES : ENOENT;
    return -1;
  };
  LineReader log;
  EXPECT_EQ(OpenShared(&log, "FD.LOG", kReadDenyNone), kFileNotFound);
  EXPECT_EQ(attempts, 3);
  EXPECT_EQ(delays.size(), 2u);
}

TEST_F(OpenSharedTest, MissingFileOrPathIsNotRetried) {
  LineReader log;
  EXPECT_EQ(OpenShared(&log, "FD.LOG", kReadDenyNone), kFileNotFound);
  // open(2) gives ENOENT for a missing folder as well as a missing file, so the path must be
  // looked at to tell the two codes apart.
  EXPECT_EQ(OpenShared(&log, "NODIR\\FD.LOG", kReadDenyNone), kPathNotFound);
  EXPECT_TRUE(delays.empty());
  EXPECT_FALSE(log.IsOpen());
}

TEST_F(OpenSharedTest, AnythingButARegularFileIsAccessDeniedAtOnce) {
  // A FIFO would block the open, /dev/zero would never end: neither is read, nor retried.
  // It ends the run, or is refused like a file that cannot be opened, as the caller asks.
  ASSERT_EQ(mkfifo((dir.path() + "/FIFO.LOG").c_str(), 0600), 0);
  ASSERT_EQ(mkdir((dir.path() + "/DIR.LOG").c_str(), 0755), 0);
  for (const NotAFile notAFile : {NotAFile::kEndsTheRun, NotAFile::kIsRefused}) {
    const bool ends = notAFile == NotAFile::kEndsTheRun;
    for (const char* name : {"FIFO.LOG", "DIR.LOG", "/dev/zero", "/dev/null"}) {
      SCOPED_TRACE(std::string(name) + (ends ? ", ending the run" : ", refused"));
      delays.clear();
      LineReader log;
      int code = -1;
      const auto start = std::chrono::steady_clock::now();
      const int status =
          ExitStatusOf([&] { code = OpenShared(&log, name, kReadDenyNone, notAFile); });
      EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
      // When the run ends inside the call, the assignment never happens and code keeps its -1;
      // when the name is refused, the call returns and ExitStatusOf gives -1 instead.
      EXPECT_EQ(status, ends ? kAccessDenied : -1);
      EXPECT_EQ(code, ends ? -1 : kAccessDenied);
      EXPECT_TRUE(delays.empty());
      EXPECT_FALSE(log.IsOpen());
    }
  }
}

TEST_F(OpenSharedTest, FailedOpenLeavesAnOpenFileClosed) {
  dir.Write("FD.LOG", "x\n");
  LineReader log;
  ASSERT_EQ(OpenShared(&log, "FD.LOG", kReadDenyNone), 0);
  // The reader is closed before the new name is tried, so a failure cannot leave the earlier log
  // open to be read by mistake.
  EXPECT_EQ(OpenShared(&log, "OTHER.LOG", kReadDenyNone), kFileNotFound);
  EXPECT_FALSE(log.IsOpen());
}

}  // namespace
