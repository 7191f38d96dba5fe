// Opening regular files without waiting, and the reasons given for failed opens.
#include "core/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "core/block_reader.h"
#include "core/file_errors.h"
#include "core/line_reader.h"
#include "tests/support/test_support.h"

namespace {

// The fixture turns the process end into a value.
class OpenFileTest : public ScreenTest {};

// Opens that would wait (a FIFO without a writer or reader) are released after two seconds
// by opening the FIFO here, so that a fault shows as a slow open instead of a hung test.
class FifoRelease {
 public:
  // The thread sleeps until the destructor sets finished_ or two seconds pass, whichever comes
  // first; only in the second case does it open the FIFO.
  explicit FifoRelease(std::string fifo)
      : fifo_(std::move(fifo)), thread_([this] {
          std::unique_lock<std::mutex> lock(mutex_);
          if (!done_.wait_for(lock, std::chrono::seconds(2), [this] { return finished_; })) {
            // Opening for both reading and writing supplies whichever end a stuck open is waiting
            // for, and held_ keeps that end open until the destructor.
            held_ = ::open(fifo_.c_str(), O_RDWR | O_NONBLOCK);
          }
        }) {}
  ~FifoRelease() {
    {
      // The flag changes under the mutex, so the thread cannot test it, find it false and then
      // miss the notification.
      std::lock_guard<std::mutex> lock(mutex_);
      finished_ = true;
    }
    done_.notify_all();
    // The join comes before held_ is read, as the thread may still be writing it until then.
    thread_.join();
    if (held_ >= 0) ::close(held_);
  }

 private:
  std::string fifo_;
  std::mutex mutex_;
  std::condition_variable done_;
  bool finished_ = false;
  int held_ = -1;
  // This has to stay the last member: members are built in declaration order, and the thread uses
  // the ones above as soon as it starts.
  std::thread thread_;
};

TEST_F(OpenFileTest, OnlyRegularFilesAreOpenedAndNoOpenWaits) {
  const std::string fifo = dir->path() + "/FD.LOG";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  mkdir((dir->path() + "/OUTBOUND.HIS").c_str(), 0755);
  FifoRelease release(fifo);
  struct Case {
    std::string path;
    int flags;
  };
  const Case cases[] = {
      {"/dev/zero", O_RDONLY},
      {"/dev/null", O_RDONLY},
      {fifo, O_RDONLY},
      {fifo, O_WRONLY | O_APPEND},
      {dir->path() + "/OUTBOUND.HIS", O_RDONLY},
      {dir->path() + "/OUTBOUND.HIS", O_WRONLY | O_APPEND},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + (c.flags == O_RDONLY ? " read" : " append"));
    const auto start = std::chrono::steady_clock::now();
    // Starting from -2 shows that the -1 checked below was set by the refused open.
    int fd = -2;
    EXPECT_EQ(OpenRegularFile(c.path, c.flags, &fd), kAccessDenied);
    EXPECT_EQ(fd, -1);
    if (c.flags == O_RDONLY) {
      BlockReader reader;
      EXPECT_EQ(reader.Open(c.path), kAccessDenied);
      EXPECT_FALSE(reader.IsOpen());
      LineReader lines;
      EXPECT_EQ(lines.Open(c.path), kAccessDenied);
    }
    // One second is less than the two that FifoRelease waits, so an open that had to be released
    // fails here.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  }
  // A regular file opens for reading and for appending, and blocks as usual.
  dir->Write("DIALFEE.SET", "abc");
  int fd = -1;
  ASSERT_EQ(OpenRegularFile(dir->path() + "/DIALFEE.SET", O_WRONLY | O_APPEND, &fd), 0);
  // OpenRegularFile opens with O_NONBLOCK and clears it afterwards; this checks that the caller
  // gets a blocking descriptor.
  EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
  EXPECT_EQ(::write(fd, "d", 1), 1);
  ::close(fd);
  EXPECT_EQ(dir->Read("DIALFEE.SET"), "abcd");
  EXPECT_EQ(OpenRegularFile(dir->path() + "/missing", O_RDONLY, &fd), kFileNotFound);
  // Both opens fail with ENOENT; the code differs because here the parent folder is missing as
  // well.
  EXPECT_EQ(OpenRegularFile(dir->path() + "/nodir/missing", O_RDONLY, &fd), kPathNotFound);
}

// For kAccessDenied the reason comes from the type of what is at the path, so DIALFEE.SET, a
// regular file, gets the plain "access denied". The other codes are worded without looking at the
// disk.
TEST_F(OpenFileTest, ReasonsNameWhatIsWrong) {
  ASSERT_EQ(mkfifo((dir->path() + "/FD.LOG").c_str(), 0600), 0);
  mkdir((dir->path() + "/OUTBOUND.HIS").c_str(), 0755);
  dir->Write("DIALFEE.SET", "x");
  const std::string d = dir->path() + "/";
  EXPECT_EQ(OpenFailureReason(d + "OUTBOUND.HIS", kAccessDenied), "is a folder, not a file");
  EXPECT_EQ(OpenFailureReason(d + "FD.LOG", kAccessDenied), "is a FIFO, not a file");
  EXPECT_EQ(OpenFailureReason("/dev/zero", kAccessDenied), "is a device, not a file");
  EXPECT_EQ(OpenFailureReason(d + "DIALFEE.SET", kAccessDenied), "access denied");
  EXPECT_EQ(OpenFailureReason(d + "MISSING", kFileNotFound), "does not exist");
  EXPECT_EQ(OpenFailureReason(d + "NODIR/MISSING", kPathNotFound), "its folder does not exist");
  EXPECT_EQ(RecordCountReason(0, 102), "is empty");
  // 12 records of 74 bytes take 888 bytes, which leaves 73 over.
  EXPECT_EQ(RecordCountReason(961, 74), "961 bytes is not a whole number of 74-byte records");
}

}  // namespace
