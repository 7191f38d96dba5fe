// Block reads, DOS text lines and atomic replacement of whole files.
#include "core/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include <pthread.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>

#include "core/process.h"

namespace {

std::function<ssize_t(int, const void*, std::size_t)>& WriteSeam() {
  static std::function<ssize_t(int, const void*, std::size_t)> seam;
  return seam;
}
std::function<int(int, mode_t)>& FchmodSeam() {
  static std::function<int(int, mode_t)> seam;
  return seam;
}
bool unnamedAllowed = true;

/// Names tried for a finished unnamed replacement before giving up.
constexpr int kNameAttempts = 100;

// The line ends ('\n', '\r', 26) of size bytes at data as bits in ends, the CRs in crs,
// byte i as bit i % 64 of word i / 64; the bits past size are 0.
void MarkLineEndsPlain(const char* data, std::size_t size, std::uint64_t* ends,
                       std::uint64_t* crs) {
  for (std::size_t word = 0; word * 64 < size; ++word) {
    const std::size_t start = word * 64;
    const std::size_t count = size - start < 64 ? size - start : 64;
    std::uint64_t endBits = 0;
    std::uint64_t crBits = 0;
    for (std::size_t j = 0; j < count; ++j) {
      const char c = data[start + j];
      if (c == '\n' || c == '\r' || c == 26) endBits |= std::uint64_t{1} << j;
      if (c == '\r') crBits |= std::uint64_t{1} << j;
    }
    ends[word] = endBits;
    crs[word] = crBits;
  }
}

// The line starts in one word of the bitmaps: every byte after a line end, except a LF after
// a CR, and only those at or after from and before limit.
inline std::uint64_t StartBitsOfWord(const std::uint64_t* ends, const std::uint64_t* crs,
                                     std::size_t word, std::size_t from, std::size_t limit) {
  const std::uint64_t before = word == 0 ? 0 : ends[word - 1] >> 63;
  const std::uint64_t crBefore = word == 0 ? 0 : crs[word - 1] >> 63;
  const std::uint64_t lfAfterCr = ends[word] & ~crs[word] & ((crs[word] << 1) | crBefore);
  std::uint64_t bits = ((ends[word] << 1) | before) & ~lfAfterCr;
  if (word == from / 64) bits &= ~(~std::uint64_t{0} >> (63 - from % 64));
  const std::size_t base = word * 64;
  if (base + 64 > limit) bits &= limit <= base ? 0 : ~std::uint64_t{0} >> (base + 64 - limit);
  return bits;
}

// The line starts at and after from (a start itself) in words [from / 64, endWord), before
// limit: every byte after a line end, except a LF after a CR (the line starts after it).
std::size_t LineStartsPlain(const std::uint64_t* ends, const std::uint64_t* crs, std::size_t from,
                            std::size_t endWord, std::size_t limit, std::uint32_t* starts,
                            std::size_t* last) {
  std::size_t count = 1;
  if (starts != nullptr) starts[0] = static_cast<std::uint32_t>(from);
  *last = from;
  for (std::size_t word = from / 64; word < endWord; ++word) {
    std::uint64_t bits = StartBitsOfWord(ends, crs, word, from, limit);
    const std::size_t base = word * 64;
    while (bits != 0) {
      *last = base + static_cast<std::size_t>(std::countr_zero(bits));
      if (starts != nullptr) starts[count] = static_cast<std::uint32_t>(*last);
      ++count;
      bits &= bits - 1;
    }
  }
  return count;
}

#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target("avx2"))) void MarkLineEndsAvx2(const char* data, std::size_t size,
                                                      std::uint64_t* ends, std::uint64_t* crs) {
  const __m256i lf = _mm256_set1_epi8('\n');
  const __m256i cr = _mm256_set1_epi8('\r');
  const __m256i eof = _mm256_set1_epi8(26);
  std::size_t word = 0;
  for (; word * 64 + 64 <= size; ++word) {
    const char* p = data + word * 64;
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
    const __m256i crA = _mm256_cmpeq_epi8(a, cr);
    const __m256i crB = _mm256_cmpeq_epi8(b, cr);
    const __m256i endsA =
        _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(a, lf), crA), _mm256_cmpeq_epi8(a, eof));
    const __m256i endsB =
        _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(b, lf), crB), _mm256_cmpeq_epi8(b, eof));
    const auto low = static_cast<std::uint32_t>(_mm256_movemask_epi8(endsA));
    const auto high = static_cast<std::uint32_t>(_mm256_movemask_epi8(endsB));
    ends[word] = std::uint64_t{low} | (std::uint64_t{high} << 32);
    const auto crLow = static_cast<std::uint32_t>(_mm256_movemask_epi8(crA));
    const auto crHigh = static_cast<std::uint32_t>(_mm256_movemask_epi8(crB));
    crs[word] = std::uint64_t{crLow} | (std::uint64_t{crHigh} << 32);
  }
  if (word * 64 < size) {
    MarkLineEndsPlain(data + word * 64, size - word * 64, ends + word, crs + word);
  }
}

// LineStartsPlain with the bits taken four at a time without a branch (most words hold one
// to three starts), and the processor's popcnt.
__attribute__((target("avx2,popcnt,bmi"))) std::size_t LineStartsAvx2(
    const std::uint64_t* ends, const std::uint64_t* crs, std::size_t from, std::size_t endWord,
    std::size_t limit, std::uint32_t* starts, std::size_t* last) {
  std::size_t count = 1;
  if (starts != nullptr) starts[0] = static_cast<std::uint32_t>(from);
  *last = from;
  for (std::size_t word = from / 64; word < endWord; ++word) {
    std::uint64_t bits = StartBitsOfWord(ends, crs, word, from, limit);
    const std::size_t base = word * 64;
    if (bits == 0) continue;
    *last = base + 63 - static_cast<std::size_t>(std::countl_zero(bits));
    const int n = std::popcount(bits);
    if (starts != nullptr) {
      for (int i = 0; i < 4; ++i) {
        starts[count + static_cast<std::size_t>(i)] =
            static_cast<std::uint32_t>(base + std::countr_zero(bits));
        bits &= bits - 1;
      }
      for (int i = 4; i < n; ++i) {
        starts[count + static_cast<std::size_t>(i)] =
            static_cast<std::uint32_t>(base + std::countr_zero(bits));
        bits &= bits - 1;
      }
    }
    count += static_cast<std::size_t>(n);
  }
  return count;
}
#endif

bool ProcessorHasAvx2() {
#if defined(__x86_64__) && defined(__GNUC__)
  __builtin_cpu_init();  // may run before the library's own initialisation
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt") &&
         __builtin_cpu_supports("bmi");
#else
  return false;
#endif
}

const bool processorHasAvx2 = ProcessorHasAvx2();
bool vectorCodeAllowed = true;

std::string ProcPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

int WriteErrorCode(int err) {
  const int code = DosCodeOf(err, kWriteError);
  return code == kAccessDenied || code == kFileNotFound ? kWriteError : code;
}

// prefix and six letters or digits, in the form mkstemp gives.
std::string TemporaryName(const std::string& prefix) {
  static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  static std::uint64_t state = 0;
  if (state == 0) {
    const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
    state = (static_cast<std::uint64_t>(getpid()) << 32 ^ static_cast<std::uint64_t>(ticks)) | 1;
  }
  std::string name = prefix;
  for (int i = 0; i < 6; ++i) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    name.push_back(kChars[state % 62]);
  }
  return name;
}

}  // namespace

int Fchmod(int fd, mode_t mode) { return FchmodSeam() ? FchmodSeam()(fd, mode) : fchmod(fd, mode); }

int OpenErrorCode(const std::string& path, int err) {
  // DOS reports a missing directory on the way as "path not found".
  if (err == ENOENT) {
    const std::size_t slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0) {
      struct stat info {};
      if (stat(path.substr(0, slash).c_str(), &info) != 0) return kPathNotFound;
    }
  }
  // A lock that refuses a non-blocking open is the file being busy.
  if (err == EAGAIN) return kAccessDenied;
  return DosCodeOf(err, kFileNotFound);
}

int OpenRegularFile(const std::string& path, int flags, int* fd) {
  *fd = ::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  if (*fd < 0) {
    // A FIFO without a reader refuses a non-blocking open for writing.
    return errno == ENXIO || errno == EAGAIN ? kAccessDenied : OpenErrorCode(path, errno);
  }
  struct stat info {};
  if (fstat(*fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(*fd);
    *fd = -1;
    return kAccessDenied;
  }
  const int status = fcntl(*fd, F_GETFL);
  if (status != -1) fcntl(*fd, F_SETFL, status & ~O_NONBLOCK);
  return 0;
}

std::string OpenFailureReason(const std::string& path, int dosCode) {
  struct stat info {};
  if (dosCode == kAccessDenied && stat(path.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) return "is a folder, not a file";
    if (S_ISFIFO(info.st_mode)) return "is a FIFO, not a file";
    if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) return "is a device, not a file";
    if (S_ISSOCK(info.st_mode)) return "is a socket, not a file";
  }
  switch (dosCode) {
    case kFileNotFound:
      return "does not exist";
    case kPathNotFound:
      return "its folder does not exist";
    case kTooManyOpenFiles:
      return "cannot be opened: too many files are open";
    case kAccessDenied:
      return "access denied";
    default:
      return "cannot be opened";
  }
}

std::string RecordCountReason(long long size, std::size_t recordSize) {
  if (size == 0) return "is empty";
  return std::to_string(size) + " bytes is not a whole number of " + std::to_string(recordSize) +
         "-byte records";
}

std::function<ssize_t(int, void*, std::size_t)>& ReadSeam() {
  static std::function<ssize_t(int, void*, std::size_t)> seam;
  return seam;
}

ssize_t ReadBlock(int fd, char* buffer) {
  ssize_t n;
  do {
    n = ReadSeam() ? ReadSeam()(fd, buffer, BlockReader::kBlockSize)
                   : ::read(fd, buffer, BlockReader::kBlockSize);
  } while (n < 0 && errno == EINTR);
  return n;
}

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
      const ssize_t n = ReadBlock(ahead->fd, slot.bytes.get());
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
  eof_ = false;
  started_ = false;
  readError_ = 0;
}

void BlockReader::ReadAhead() {
  struct stat info {};
  if (fd_ < 0 || ahead_ || started_ || fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode) ||
      info.st_size < static_cast<off_t>(Ahead::kBuffers * kBlockSize) ||
      sysconf(_SC_NPROCESSORS_ONLN) < 3) {
    return;
  }
  auto ahead = std::make_unique<Ahead>();
  ahead->fd = fd_;
  for (Ahead::Slot& slot : ahead->slots) {
    slot.bytes = std::make_unique<char[]>(kBlockSize + kPadding);
  }
  if (pthread_create(&ahead->thread, nullptr, &Ahead::Read, ahead.get()) != 0) return;
  ahead_ = std::move(ahead);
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
  begin_ = end_ = 0;
  if (ahead_) {
    TakeBlockAhead();
    return;
  }
  const ssize_t n = ReadBlock(fd_, buffer_);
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

int LineReader::Open(const std::string& path) {
  ended_ = false;
  const int code = reader_.Open(path);
  if (code == 0) reader_.ReadAhead();
  return code;
}

void LineReader::Adopt(int fd, std::string name) {
  ended_ = false;
  reader_.Adopt(fd, std::move(name));
}

void LineReader::Close() { reader_.Close(); }

void LineReader::MarkNewBlock() {
  if (!ends_) {
    ends_ = std::make_unique<std::uint64_t[]>(kEndWords + 1);
    crs_ = std::make_unique<std::uint64_t[]>(kEndWords + 1);
    starts_ = std::make_unique<std::uint32_t[]>(LineRunLimit + 4);  // + 4: see LineStartsAvx2
  }
  generation_ = reader_.generation();
  const std::string_view block = reader_.Block();
  block_ = block.data();
  blockSize_ = block.size();
  words_ = (blockSize_ + 63) / 64;
#if defined(__x86_64__) && defined(__GNUC__)
  if (UseVectorCode()) {
    MarkLineEndsAvx2(block_, blockSize_, ends_.get(), crs_.get());
  } else {
    MarkLineEndsPlain(block_, blockSize_, ends_.get(), crs_.get());
  }
#else
  MarkLineEndsPlain(block_, blockSize_, ends_.get(), crs_.get());
#endif
  ends_[words_] = 0;
  crs_[words_] = 0;
  const void* ctrlZ = std::memchr(block_, 26, blockSize_);
  ctrlZ_ = ctrlZ ? static_cast<std::size_t>(static_cast<const char*>(ctrlZ) - block_) : blockSize_;
}

std::size_t LineReader::LineStarts(std::size_t from, std::size_t endWord, std::uint32_t* starts,
                                   std::size_t* last) const {
#if defined(__x86_64__) && defined(__GNUC__)
  if (UseVectorCode()) {
    return LineStartsAvx2(ends_.get(), crs_.get(), from, endWord, ctrlZ_, starts, last);
  }
#endif
  return LineStartsPlain(ends_.get(), crs_.get(), from, endWord, ctrlZ_, starts, last);
}

std::string_view LineReader::ReadLineAcrossBlocks(std::size_t maxLength) {
  line_.clear();
  if (ended_) return {};
  bool started = false;  // line_ holds the line's first part, from an earlier block
  for (;;) {
    const std::string_view available = reader_.Peek();
    if (available.empty()) {
      ended_ = true;
      break;
    }
    MarkBlock();
    const std::size_t from = static_cast<std::size_t>(available.data() - block_);
    const std::size_t i = NextEnd(from) - from;
    const std::string_view part = available.substr(0, i);
    if (i == available.size()) {  // the line goes on in the next block
      if (line_.size() < maxLength) line_.append(part.substr(0, maxLength - line_.size()));
      started = true;
      reader_.Consume(i);
      continue;
    }
    const char end = available[i];
    // Within one block the line is a view of it, unless a CR ends the block: the LF that
    // may follow is in the next block, which overwrites this one.
    const bool view = !started && (end != '\r' || i + 1 < available.size());
    if (view) {
      if (end == 26) {
        reader_.Consume(i);
        ended_ = true;
      } else {
        reader_.Consume(i + 1 + (end == '\r' && available[i + 1] == '\n' ? 1 : 0));
      }
      return part.substr(0, maxLength);
    }
    if (line_.size() < maxLength) line_.append(part.substr(0, maxLength - line_.size()));
    if (end == 26) {
      reader_.Consume(i);
      ended_ = true;
      break;
    }
    reader_.Consume(i + 1);
    if (end == '\r') {
      const std::string_view next = reader_.Peek();
      if (!next.empty() && next[0] == '\n') reader_.Consume(1);
    }
    break;
  }
  return line_;
}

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

int ReplaceFileAtomically(const std::string& path, std::string_view contents) {
  const std::size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::string prefix = (dir == "." ? std::string() : dir) + "." + base + ".";
  // Keep the mode of the file replaced; a new file, or one that replaces something other
  // than a file (a link to /dev/null), gets the usual mode under the umask.
  struct stat old {};
  const bool regular = stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode);
  const mode_t mode = regular ? old.st_mode & 07777 : NewFileMode();

  std::string temp;
  int fd = OpenUnnamedFile(dir, mode & 0777);
  const bool unnamed = fd >= 0;
  if (!unnamed) {
    temp = prefix + "XXXXXX";
    fd = mkstemp(temp.data());
    if (fd < 0) return OpenErrorCode(temp, errno);
    NoteTemporaryFile(kReplacementTemporary, temp);
  }
  int code = 0;
  if (!WriteAll(fd, contents)) code = WriteErrorCode(errno);
  // FAT and CIFS folders refuse modes; the contents matter more than the mode.
  if (code == 0) Fchmod(fd, mode);
  if (code == 0 && fsync(fd) != 0) code = kWriteError;
  for (int attempt = 0; code == 0 && unnamed && temp.empty(); ++attempt) {
    const std::string name = TemporaryName(prefix);
    NoteTemporaryFile(kReplacementTemporary, name);
    const int err = NameUnnamedFile(fd, name);
    if (err == 0) {
      temp = name;
    } else if (err != EEXIST || attempt == kNameAttempts) {
      code = WriteErrorCode(err);
    }
  }
  if (::close(fd) != 0 && code == 0) code = kWriteError;
  if (code == 0 && std::rename(temp.c_str(), path.c_str()) != 0) {
    code = DosCodeOf(errno, kWriteError);
  }
  const int failure = errno;  // why it failed, for the caller's message
  if (code != 0 && !temp.empty()) ::unlink(temp.c_str());
  ForgetTemporaryFile(kReplacementTemporary);
  errno = failure;
  return code;
}

int CreateFileWhole(const std::string& path, std::string_view contents) {
  const std::size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  const mode_t mode = NewFileMode();
  std::string temp;
  int fd = OpenUnnamedFile(dir, mode);
  const bool unnamed = fd >= 0;
  if (!unnamed) {
    temp = (dir == "." ? std::string() : dir) + "." + base + ".XXXXXX";
    fd = mkstemp(temp.data());
    if (fd < 0) return OpenErrorCode(temp, errno);
    NoteTemporaryFile(kReplacementTemporary, temp);
    Fchmod(fd, mode);
  }
  int code = 0;
  if (!WriteAll(fd, contents)) code = WriteErrorCode(errno);
  if (code == 0 && fsync(fd) != 0) code = kWriteError;
  if (code == 0) {
    // The name is given only where no file has it; one that another program created
    // meanwhile stands.
    int err =
        unnamed ? NameUnnamedFile(fd, path) : (link(temp.c_str(), path.c_str()) == 0 ? 0 : errno);
    if (err != 0 && err != EEXIST && !unnamed) {
      // Where hard links are refused (FAT, network shares): the name is reserved with an
      // exclusive create and the file renamed over the empty reservation.
      const int reserved = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
      err = reserved < 0 ? errno : 0;
      if (reserved >= 0) {
        ::close(reserved);
        if (std::rename(temp.c_str(), path.c_str()) != 0) {
          err = errno;
          ::unlink(path.c_str());
        }
      }
    }
    if (err != 0 && err != EEXIST) code = WriteErrorCode(err);
  }
  const int failure = errno;  // why it failed, for the caller's message
  ::close(fd);                // flushed already: what is named is complete
  if (!temp.empty()) ::unlink(temp.c_str());
  ForgetTemporaryFile(kReplacementTemporary);
  errno = failure;
  return code;
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = WriteSeam() ? WriteSeam()(fd, bytes.data(), bytes.size())
                                  : ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

int OpenUnnamedFile(const std::string& dir, mode_t mode) {
#ifdef O_TMPFILE
  if (!unnamedAllowed) return -1;
  const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
  if (fd < 0) return -1;
  // The name is given through /proc; without it the file could never be named.
  struct stat info {};
  if (stat(ProcPath(fd).c_str(), &info) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
#else
  (void)dir;
  (void)mode;
  return -1;
#endif
}

int NameUnnamedFile(int fd, const std::string& path) {
  if (linkat(AT_FDCWD, ProcPath(fd).c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) {
    return 0;
  }
  return errno;
}

mode_t NewFileMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

void SetWriteForTest(std::function<ssize_t(int, const void*, std::size_t)> write) {
  WriteSeam() = std::move(write);
}
void SetFchmodForTest(std::function<int(int, mode_t)> fchmod) { FchmodSeam() = std::move(fchmod); }
void SetUnnamedFilesForTest(bool allowed) { unnamedAllowed = allowed; }
void SetReadForTest(std::function<ssize_t(int, void*, std::size_t)> read) {
  ReadSeam() = std::move(read);
}
bool UseVectorCode() { return processorHasAvx2 && vectorCodeAllowed; }
void SetVectorCodeForTest(bool allowed) { vectorCodeAllowed = allowed; }
