// Block reads, and the thread that reads the next blocks ahead.
#include "core/block_reader.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>

#include "core/file_errors.h"
#include "core/files.h"
#include "core/os.h"
#include "core/processors.h"
#include "core/program_messages.h"

namespace {

/// A block read of at most *left bytes (the bytes left before a reader's stop), which it
/// counts down.
ssize_t ReadBlock(int fd, char* buffer, std::uint64_t* left) {
  const std::size_t size =
      *left < BlockReader::kBlockSize ? static_cast<std::size_t>(*left) : BlockReader::kBlockSize;
  if (size == 0) return 0;
  ssize_t n;
  do {
    n = Os().files->Read(fd, buffer, size);
  } while (n < 0 && errno == EINTR);
  if (n > 0) *left -= static_cast<std::uint64_t>(n);
  return n;
}

}  // namespace

// The blocks read ahead: a ring of buffers, each either the reading thread's to fill or
// the reader's to use, handed over under a lock. A side that must wait sleeps until half the
// ring is free again (the thread) or read (the reader), or the end is read, so that a wake-up
// (a system call) comes every few blocks, not with every block.
struct BlockReader::Ahead {
  static constexpr int kBuffers = 8;
  struct Slot {
    std::unique_ptr<char[]> bytes;
    std::size_t size = 0;
    int error = 0;        ///< errno of a failed read
    bool filled = false;  ///< read: the reader's to use; else the thread's to fill
  };
  int fd = -1;
  std::uint64_t left = 0;  ///< bytes left before the reader's stop
  Slot slots[kBuffers];
  std::mutex lock;
  std::condition_variable changed;
  int filled = 0;  ///< slots filled, the one in use included
  bool stop = false;
  bool threadWaits = false;
  bool readerWaits = false;
  pthread_t thread{};
  int next = 0;   ///< the slot the reader takes next
  int held = -1;  ///< the slot the reader uses now

  static void* Read(void* self) {
    auto* ahead = static_cast<Ahead*>(self);
    for (int i = 0;; i = (i + 1) % kBuffers) {
      Slot& slot = ahead->slots[i];
      {
        std::unique_lock<std::mutex> held(ahead->lock);
        while (!ahead->stop && slot.filled) {
          ahead->threadWaits = true;
          ahead->changed.wait(held);
        }
        ahead->threadWaits = false;
        if (ahead->stop) return nullptr;
      }
      const ssize_t n = ReadBlock(ahead->fd, slot.bytes.get(), &ahead->left);
      const int error = n < 0 ? errno : 0;
      bool wake = false;
      {
        std::lock_guard<std::mutex> held(ahead->lock);
        slot.size = n > 0 ? static_cast<std::size_t>(n) : 0;
        slot.error = error;
        slot.filled = true;
        ++ahead->filled;
        // A reader that waits is woken once half the ring is read, or at the end.
        wake = ahead->readerWaits && (ahead->filled >= Ahead::kBuffers / 2 || n <= 0);
      }
      if (wake) ahead->changed.notify_all();
      if (n <= 0) return nullptr;
    }
  }
};

BlockReader::BlockReader() = default;

BlockReader::~BlockReader() {
  Close();
  std::free(own_);
}

int BlockReader::Open(const std::string& path) {
  Close();
  int fd = -1;
  if (const int code = OpenRegularFile(path, O_RDONLY, &fd); code != 0) return code;
  Adopt(fd, path);
  return 0;
}

void BlockReader::Adopt(int fd, std::string name) {
  Close();
  fd_ = fd;
  name_ = std::move(name);
  if (own_ == nullptr) own_ = static_cast<char*>(std::calloc(kBlockSize + kPadding, 1));
  buffer_ = own_;
  begin_ = end_ = 0;
  blockOffset_ = 0;
  left_ = ~std::uint64_t{0};
  eof_ = false;
  started_ = false;
  readError_ = 0;
}

void BlockReader::StopAfter(std::uint64_t bytes) {
  if (!started_ && !ahead_) left_ = bytes;
}

std::uint64_t BlockReader::Size() const {
  struct stat info {};
  if (fd_ < 0 || fstat(fd_, &info) != 0 || info.st_size < 0) return 0;
  return static_cast<std::uint64_t>(info.st_size);
}

void BlockReader::ReadAhead() {
  struct stat info {};
  if (fd_ < 0 || ahead_ || started_ || fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode) ||
      info.st_size < static_cast<off_t>(Ahead::kBuffers * kBlockSize) || UsableProcessors() < 2) {
    return;
  }
  auto ahead = std::make_unique<Ahead>();
  ahead->fd = fd_;
  ahead->left = left_;
  for (Ahead::Slot& slot : ahead->slots) {
    slot.bytes = std::make_unique<char[]>(kBlockSize + kPadding);
  }
  if (pthread_create(&ahead->thread, nullptr, &Ahead::Read, ahead.get()) != 0) return;
  ahead_ = std::move(ahead);
}

void BlockReader::StopReadAhead() {
  if (!ahead_ || started_) return;
  {
    std::lock_guard<std::mutex> held(ahead_->lock);
    ahead_->stop = true;
  }
  ahead_->changed.notify_all();
  pthread_join(ahead_->thread, nullptr);
  // What the thread read is dropped: a read here starts where the thread started.
  const std::uint64_t read = left_ - ahead_->left;
  ahead_.reset();
  if (read > 0 && lseek(fd_, -static_cast<off_t>(read), SEEK_CUR) < 0) Failed(errno);
}

void BlockReader::Close() {
  if (ahead_) {
    // The thread waits for a slot to fill or is in a read of a regular file: it stops.
    {
      std::lock_guard<std::mutex> held(ahead_->lock);
      ahead_->stop = true;
    }
    ahead_->changed.notify_all();
    pthread_join(ahead_->thread, nullptr);
    ahead_.reset();
  }
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  buffer_ = own_;
  begin_ = end_ = 0;
  blockOffset_ = 0;
  eof_ = false;
  started_ = false;
}

void BlockReader::TakeBlockAhead() {
  Ahead& ahead = *ahead_;
  Ahead::Slot& slot = ahead.slots[ahead.next];
  {
    std::unique_lock<std::mutex> held(ahead.lock);
    if (ahead.held >= 0) {
      ahead.slots[ahead.held].filled = false;
      --ahead.filled;
    }
    if (ahead.threadWaits && ahead.filled <= Ahead::kBuffers / 2) ahead.changed.notify_all();
    while (!slot.filled) {
      ahead.readerWaits = true;
      if (ahead.threadWaits) ahead.changed.notify_all();
      ahead.changed.wait(held);
    }
    ahead.readerWaits = false;
  }
  ahead.held = ahead.next;
  ahead.next = (ahead.next + 1) % Ahead::kBuffers;
  buffer_ = slot.bytes.get();
  end_ = slot.size;
  if (slot.error != 0) {
    end_ = 0;
    Failed(slot.error);
  } else if (end_ == 0) {
    eof_ = true;
  }
}

void BlockReader::Failed(int err) {
  eof_ = true;
  readError_ = kReadError;
  readErrno_ = err;
  if (!keepErrors_) EndWithReadError();
}

void BlockReader::EndWithReadError() const {
  UnexpectedFileError(readError_, name_, "cannot be read: " + ErrnoText(readErrno_));
}

void BlockReader::Fill() {
  if (fd_ < 0 || eof_) return;
  started_ = true;
  ++generation_;
  blockOffset_ += end_;
  begin_ = end_ = 0;
  if (ahead_) {
    TakeBlockAhead();
    return;
  }
  const ssize_t n = ReadBlock(fd_, buffer_, &left_);
  if (n > 0) {
    end_ = static_cast<std::size_t>(n);
  } else if (n == 0) {
    eof_ = true;
  } else {
    Failed(errno);
  }
}

bool BlockReader::ReadExact(std::uint8_t* out, std::size_t n) {
  std::size_t copied = 0;
  while (copied < n) {
    const std::string_view available = Peek();
    if (available.empty()) {
      if (copied == 0) return false;
      UnexpectedFileError(kReadError, name_, "ends in a partial record");
    }
    const std::size_t take = available.size() < n - copied ? available.size() : n - copied;
    std::memcpy(out + copied, available.data(), take);
    Consume(take);
    copied += take;
  }
  return true;
}

bool BlockReader::AtEnd() { return Peek().empty(); }

int ReadWholeFile(const std::string& path, std::string* contents) {
  contents->clear();
  BlockReader reader;
  if (const int code = reader.Open(path); code != 0) return code;
  for (;;) {
    const std::string_view block = reader.Peek();
    if (block.empty()) break;
    contents->append(block);
    reader.Consume(block.size());
  }
  return 0;
}
