// Block reads, DOS text lines and atomic replacement of whole files.
#include "core/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "core/process.h"

namespace {

ssize_t (*writeSeam)(int, const void*, std::size_t) = nullptr;
int (*fchmodSeam)(int, mode_t) = nullptr;
bool unnamedAllowed = true;

/// Names tried for a finished unnamed replacement before giving up.
constexpr int kNameAttempts = 100;

// The line ends ('\n', '\r', 26) of size bytes at data as bits, byte i as bit i % 64 of
// word i / 64; the bits past size are 0.
void MarkLineEndsPlain(const char* data, std::size_t size, std::uint64_t* bits) {
  for (std::size_t word = 0; word * 64 < size; ++word) {
    const std::size_t start = word * 64;
    const std::size_t count = size - start < 64 ? size - start : 64;
    std::uint64_t mask = 0;
    for (std::size_t j = 0; j < count; ++j) {
      const char c = data[start + j];
      if (c == '\n' || c == '\r' || c == 26) mask |= std::uint64_t{1} << j;
    }
    bits[word] = mask;
  }
}

#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target("avx2"))) void MarkLineEndsAvx2(const char* data, std::size_t size,
                                                      std::uint64_t* bits) {
  const __m256i lf = _mm256_set1_epi8('\n');
  const __m256i cr = _mm256_set1_epi8('\r');
  const __m256i eof = _mm256_set1_epi8(26);
  std::size_t word = 0;
  for (; word * 64 + 64 <= size; ++word) {
    const char* p = data + word * 64;
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
    const __m256i endsA =
        _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(a, lf), _mm256_cmpeq_epi8(a, cr)),
                        _mm256_cmpeq_epi8(a, eof));
    const __m256i endsB =
        _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(b, lf), _mm256_cmpeq_epi8(b, cr)),
                        _mm256_cmpeq_epi8(b, eof));
    const auto low = static_cast<std::uint32_t>(_mm256_movemask_epi8(endsA));
    const auto high = static_cast<std::uint32_t>(_mm256_movemask_epi8(endsB));
    bits[word] = std::uint64_t{low} | (std::uint64_t{high} << 32);
  }
  if (word * 64 < size) MarkLineEndsPlain(data + word * 64, size - word * 64, bits + word);
}
#endif

using MarkLineEnds = void (*)(const char*, std::size_t, std::uint64_t*);

MarkLineEnds FastestLineEndMarker() {
#if defined(__x86_64__) && defined(__GNUC__)
  __builtin_cpu_init();  // may run before the library's own initialisation
  if (__builtin_cpu_supports("avx2")) return MarkLineEndsAvx2;
#endif
  return MarkLineEndsPlain;
}

MarkLineEnds markLineEnds = FastestLineEndMarker();

std::string ProcPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

int Fchmod(int fd, mode_t mode) { return fchmodSeam ? fchmodSeam(fd, mode) : fchmod(fd, mode); }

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

// DOS reports a missing directory on the way as "path not found".
int OpenErrorCode(const std::string& path, int err) {
  if (err == ENOENT) {
    const std::size_t slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0) {
      struct stat info {};
      if (stat(path.substr(0, slash).c_str(), &info) != 0) return kPathNotFound;
    }
  }
  return DosCodeOf(err, kFileNotFound);
}

}  // namespace

BlockReader::~BlockReader() {
  Close();
  std::free(buffer_);
}

int BlockReader::Open(const std::string& path) {
  Close();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return OpenErrorCode(path, errno);
  struct stat info {};
  if (fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
    ::close(fd);
    return kAccessDenied;
  }
  Adopt(fd);
  return 0;
}

void BlockReader::Adopt(int fd) {
  Close();
  fd_ = fd;
  if (buffer_ == nullptr) buffer_ = static_cast<char*>(std::malloc(kBlockSize));
  begin_ = end_ = 0;
  eof_ = false;
  readError_ = 0;
}

void BlockReader::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  begin_ = end_ = 0;
  eof_ = false;
}

void BlockReader::Fill() {
  if (fd_ < 0 || eof_) return;
  ++generation_;
  begin_ = end_ = 0;
  for (;;) {
    const ssize_t n = ::read(fd_, buffer_, kBlockSize);
    if (n > 0) {
      end_ = static_cast<std::size_t>(n);
      return;
    }
    if (n == 0) {
      eof_ = true;
      return;
    }
    if (errno == EINTR) continue;
    if (!keepErrors_) UnexpectedFileError(kReadError);
    readError_ = kReadError;
    eof_ = true;
    return;
  }
}

bool BlockReader::ReadExact(std::uint8_t* out, std::size_t n) {
  std::size_t copied = 0;
  while (copied < n) {
    const std::string_view available = Peek();
    if (available.empty()) {
      if (copied == 0) return false;
      UnexpectedFileError(kReadError);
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
  return reader_.Open(path);
}

void LineReader::Adopt(int fd) {
  ended_ = false;
  reader_.Adopt(fd);
}

void LineReader::Close() { reader_.Close(); }

void LineReader::MarkNewBlock() {
  if (!ends_) ends_ = std::make_unique<std::uint64_t[]>(kEndWords);
  generation_ = reader_.generation();
  const std::string_view block = reader_.Block();
  block_ = block.data();
  blockSize_ = block.size();
  words_ = (blockSize_ + 63) / 64;
  markLineEnds(block_, blockSize_, ends_.get());
}

std::string_view LineReader::ReadLine(std::size_t maxLength) {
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
  // Keep the mode of the file replaced; a new file gets the usual mode under the umask.
  struct stat old {};
  const mode_t mode = stat(path.c_str(), &old) == 0 ? old.st_mode & 07777 : NewFileMode();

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
  if (code != 0 && !temp.empty()) ::unlink(temp.c_str());
  ForgetTemporaryFile(kReplacementTemporary);
  return code;
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = writeSeam ? writeSeam(fd, bytes.data(), bytes.size())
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

void SetWriteForTest(ssize_t (*writeFunction)(int, const void*, std::size_t)) {
  writeSeam = writeFunction;
}
void SetFchmodForTest(int (*fchmodFunction)(int, mode_t)) { fchmodSeam = fchmodFunction; }
void SetUnnamedFilesForTest(bool allowed) { unnamedAllowed = allowed; }
void SetLineEndScanForTest(LineEndScan scan) {
  markLineEnds = scan == LineEndScan::kPlain ? MarkLineEndsPlain : FastestLineEndMarker();
}
