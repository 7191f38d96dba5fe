// Text lines, block reads, atomic replacement and DOS-style names.
#include "core/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/dospath.h"
#include "core/process.h"
#include "tests/support/test_support.h"

namespace {

std::vector<std::string> Lines(const TempDir& dir, std::string_view bytes, std::size_t max) {
  dir.Write("log.txt", bytes);
  LineReader reader;
  EXPECT_EQ(reader.Open(dir.path() + "/log.txt"), 0);
  std::vector<std::string> lines;
  do {
    lines.emplace_back(reader.ReadLine(max));
  } while (!reader.AtEnd());
  return lines;
}

TEST(LineReaderTest, LineEndsCtrlZAndLongLines) {
  TempDir dir;
  using V = std::vector<std::string>;
  EXPECT_EQ(Lines(dir, "a\r\nb\nc\rd", 255), (V{"a", "b", "c", "d"}));
  EXPECT_EQ(Lines(dir, "a\r\n\r\nb\r\n", 255), (V{"a", "", "b"}));
  EXPECT_EQ(Lines(dir,
                  "a\r\nb\x1a"
                  "c\r\n",
                  255),
            (V{"a", "b"}));
  EXPECT_EQ(Lines(dir, "", 255), (V{""}));  // the first line is read before the end test
  EXPECT_EQ(Lines(dir, std::string(300, 'x') + "\r\nnext", 255),
            (V{std::string(255, 'x'), "next"}));
  EXPECT_EQ(Lines(dir, std::string("a\0b\r\n", 5), 255), (V{std::string("a\0b", 3)}));
}

TEST(LineReaderTest, LinesAcrossBlockBoundaries) {
  TempDir dir;
  std::string bytes;
  std::vector<std::string> expected;
  for (int i = 0; bytes.size() < 3 * BlockReader::kBlockSize; ++i) {
    std::string line(static_cast<std::size_t>(i % 97), static_cast<char>('a' + i % 26));
    expected.push_back(line);
    bytes += line + (i % 3 == 0 ? "\r\n" : i % 3 == 1 ? "\n" : "\r");
  }
  // A CR LF split across a block boundary stays one line end.
  std::vector<std::string> lines = Lines(dir, bytes, 255);
  if (lines.back().empty() && expected.back() != "") lines.pop_back();
  EXPECT_EQ(lines, expected);
}

// The lines of bytes as `while (!AtEnd()) ReadLine(max)` must give them, found byte by byte.
std::vector<std::string> ReferenceLines(std::string_view bytes, std::size_t max) {
  std::vector<std::string> lines;
  std::size_t pos = 0;
  const std::size_t n = bytes.size();
  while (pos < n && bytes[pos] != 26) {
    std::size_t end = pos;
    while (end < n && bytes[end] != '\n' && bytes[end] != '\r' && bytes[end] != 26) ++end;
    lines.emplace_back(bytes.substr(pos, std::min(end - pos, max)));
    if (end == n || bytes[end] == 26) {
      pos = end;
    } else {
      pos = end + 1;
      if (bytes[end] == '\r' && pos < n && bytes[pos] == '\n') ++pos;
    }
  }
  return lines;
}

// The lines CountLines finds after `first` lines read one by one.
std::int64_t CountedLines(const std::string& path, std::size_t max, std::size_t first) {
  LineReader reader;
  EXPECT_EQ(reader.Open(path), 0);
  for (std::size_t i = 0; i < first && !reader.AtEnd(); ++i) reader.ReadLine(max);
  return reader.CountLines();
}

// Random texts over several blocks, with line ends placed on and around the block
// boundaries, read line by line, all at once (one by one or in runs, or only counted), and
// half and half, by the vector code and by the plain loop alike.
TEST(LineReaderTest, EveryWayOfReadingGivesTheLinesOfAByteByByteSplit) {
  TempDir dir;
  std::mt19937 random(26);
  const std::string alphabet = "ab/ \r\n\n\x1a";
  const std::size_t block = BlockReader::kBlockSize;
  for (int round = 0; round < 24; ++round) {
    std::string bytes;
    const std::size_t size = block * (1 + round % 3) + random() % 200;
    while (bytes.size() < size) {
      const std::size_t run = round % 4 == 0 ? random() % 300 : random() % 40;
      bytes.append(run, static_cast<char>('c' + random() % 20));
      char end = alphabet[random() % alphabet.size()];
      if (end == 26 && random() % 8 != 0) end = '\n';  // Ctrl-Z mostly late in the file
      if (round % 6 == 2) {
        bytes += "\r\n";  // a DOS text: every line ends in CR LF
      } else if (round % 6 == 4) {
        bytes += '\r';
      } else {
        bytes.push_back(end);
      }
    }
    if (round % 5 == 1) bytes.append(block + 100, 'x');  // a line longer than a block
    // Line ends on the boundaries: CR LF across one, a lone CR before one, LF after one.
    const std::string edges[] = {"\r\n",
                                 "\r"
                                 "z",
                                 "a\n", "\r\r", "\n\r"};
    const std::string& edge = edges[round % 5];
    bytes.replace(block - 1, 2, edge);
    if (round % 7 == 3) bytes[block] = 26;
    const std::size_t max = round % 2 == 0 ? 255 : 7;
    dir.Write("log.txt", bytes);
    const std::vector<std::string> expected = ReferenceLines(bytes, max);
    for (const bool vector : {true, false}) {
      SetVectorCodeForTest(vector);
      for (const std::size_t byLine : {std::size_t{0}, expected.size() / 2, expected.size()}) {
        EXPECT_EQ(CountedLines(dir.path() + "/log.txt", max, byLine),
                  static_cast<std::int64_t>(expected.size() - byLine));
        for (const bool inRuns : {false, true}) {
          LineReader reader;
          ASSERT_EQ(reader.Open(dir.path() + "/log.txt"), 0);
          std::vector<std::string> lines;
          while (lines.size() < byLine && !reader.AtEnd()) lines.emplace_back(reader.ReadLine(max));
          const auto one = [&](std::string_view line) { lines.emplace_back(line); };
          // A run's lines as their starts and the ends found from them.
          const auto run = [&](const LineRun& r) {
            for (std::size_t i = 0; i < r.count; ++i) {
              const std::size_t start = r.starts[i];
              const std::size_t length = r.EndOf(start) - start;
              lines.emplace_back(r.text + start, std::min(length, max));
              ASSERT_TRUE(r.HoldsAtLeast(start, std::min<std::size_t>(length, 57)));
              if (length < 57) {
                ASSERT_FALSE(r.HoldsAtLeast(start, length + 1));
              }
            }
          };
          const std::int64_t given =
              inRuns ? reader.ForEachLineRun(max, run, one) : reader.ForEachLine(max, one);
          EXPECT_EQ(given, static_cast<std::int64_t>(expected.size() - byLine));
          ASSERT_EQ(lines, expected) << "round " << round << ", plain " << !vector
                                     << ", line by line " << byLine << ", in runs " << inRuns;
          EXPECT_TRUE(reader.AtEnd());
        }
      }
    }
  }
  SetVectorCodeForTest(true);
}

// The fixture turns the process end into a value.
class BlockReaderTest : public ScreenTest {};

TEST_F(BlockReaderTest, PartialRecordIsReadError) {
  dir->Write("rec", std::string(150, 'r'));
  BlockReader reader;
  ASSERT_EQ(reader.Open(dir->path() + "/rec"), 0);
  std::uint8_t record[100];
  EXPECT_TRUE(reader.ReadExact(record, 100));
  EXPECT_EQ(ExitStatusOf([&] { reader.ReadExact(record, 100); }), 100);
}

// A read error ends the program, or, for a reader on a thread of its own, ends the reading
// and is kept for the thread that started it; the same where the file is read ahead (a file
// of a few blocks).
TEST_F(BlockReaderTest, ReadErrorEndsTheProgramOrIsKept) {
  const std::string line = std::string(62, 'x') + "\r\n";  // two blocks hold whole lines
  std::string text;
  for (std::size_t i = 0; i < 10 * BlockReader::kBlockSize / line.size(); ++i) text += line;
  dir->Write("log.txt", text);
  const std::size_t linesBeforeTheError = 2 * BlockReader::kBlockSize / line.size();
  for (const bool ahead : {false, true}) {
    for (const bool kept : {false, true}) {
      std::atomic<int> reads = 0;  // the reading thread calls it too
      SetReadForTest([&reads](int fd, void* data, std::size_t size) -> ssize_t {
        if (reads++ < 2) return ::read(fd, data, size);
        errno = EIO;  // after the first two blocks
        return -1;
      });
      LineReader reader;
      ASSERT_EQ(reader.Open(dir->path() + "/log.txt"), 0);  // read ahead from here
      if (!ahead) {
        reader.Close();
        reader.Adopt(::open((dir->path() + "/log.txt").c_str(), O_RDONLY), "log.txt");
        reads = 0;
      }
      if (kept) reader.KeepReadErrors();
      std::size_t lines = 0;
      const auto readAll = [&] {
        reader.ForEachLine(
            255, [&lines, &line](std::string_view given) { lines += given == line.substr(0, 62); });
      };
      if (kept) {
        readAll();
        EXPECT_TRUE(reader.AtEnd());
        EXPECT_EQ(reader.readError(), kReadError);
        EXPECT_EQ(ExitStatusOf([&reader] { reader.EndWithReadError(); }), kReadError);
      } else {
        EXPECT_EQ(ExitStatusOf(readAll), kReadError);
      }
      EXPECT_EQ(lines, linesBeforeTheError) << ahead << kept;
      SetReadForTest({});
    }
  }
}

// Read ahead or here, by pieces of every size, a file of many blocks comes out byte for byte;
// a reader closed halfway stops its reading thread.
TEST_F(BlockReaderTest, ReadAheadGivesTheFileAsReadingItHere) {
  std::mt19937 random(4);
  std::string bytes(9 * BlockReader::kBlockSize + 1234, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  dir->Write("big", bytes);
  for (int round = 0; round < 12; ++round) {
    BlockReader reader;
    ASSERT_EQ(reader.Open(dir->path() + "/big"), 0);
    if (round % 3 != 0) reader.ReadAhead();
    std::string read;
    const std::size_t stopAt = round % 4 == 3 ? bytes.size() / 3 : bytes.size();
    while (read.size() < stopAt) {
      if (random() % 2 == 0) {
        std::uint8_t piece[300];
        const std::size_t n = 1 + random() % sizeof piece;
        if (!reader.ReadExact(piece, std::min(n, bytes.size() - read.size()))) break;
        read.append(reinterpret_cast<const char*>(piece), std::min(n, bytes.size() - read.size()));
      } else {
        const std::string_view available = reader.Peek();
        if (available.empty()) break;
        const std::size_t n = std::min<std::size_t>(available.size(), 1 + random() % 70000);
        read.append(available.substr(0, n));
        reader.Consume(n);
      }
    }
    ASSERT_EQ(read, bytes.substr(0, read.size())) << round;
    if (stopAt == bytes.size()) {
      EXPECT_EQ(read.size(), bytes.size()) << round;
      EXPECT_TRUE(reader.AtEnd());
    }
  }  // every reader, finished or not, is closed here
}

TEST_F(BlockReaderTest, OpenErrorsAreDosCodes) {
  BlockReader reader;
  EXPECT_EQ(reader.Open(dir->path() + "/missing"), 2);
  EXPECT_EQ(reader.Open(dir->path() + "/nodir/missing"), 3);
  mkdir((dir->path() + "/sub").c_str(), 0755);
  EXPECT_EQ(reader.Open(dir->path() + "/sub"), 5);
}

// Opens that would wait (a FIFO without a writer or reader) are released after two seconds
// by opening the FIFO here, so that a fault shows as a slow open instead of a hung test.
class FifoRelease {
 public:
  explicit FifoRelease(std::string fifo)
      : fifo_(std::move(fifo)), thread_([this] {
          std::unique_lock<std::mutex> lock(mutex_);
          if (!done_.wait_for(lock, std::chrono::seconds(2), [this] { return finished_; })) {
            held_ = ::open(fifo_.c_str(), O_RDWR | O_NONBLOCK);
          }
        }) {}
  ~FifoRelease() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      finished_ = true;
    }
    done_.notify_all();
    thread_.join();
    if (held_ >= 0) ::close(held_);
  }

 private:
  std::string fifo_;
  std::mutex mutex_;
  std::condition_variable done_;
  bool finished_ = false;
  int held_ = -1;
  std::thread thread_;
};

TEST_F(BlockReaderTest, OnlyRegularFilesAreOpenedAndNoOpenWaits) {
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
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  }
  // A regular file opens as before, for reading and for appending, and blocks as usual.
  dir->Write("DIALFEE.SET", "abc");
  int fd = -1;
  ASSERT_EQ(OpenRegularFile(dir->path() + "/DIALFEE.SET", O_WRONLY | O_APPEND, &fd), 0);
  EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
  EXPECT_EQ(::write(fd, "d", 1), 1);
  ::close(fd);
  EXPECT_EQ(dir->Read("DIALFEE.SET"), "abcd");
  EXPECT_EQ(OpenRegularFile(dir->path() + "/missing", O_RDONLY, &fd), kFileNotFound);
  EXPECT_EQ(OpenRegularFile(dir->path() + "/nodir/missing", O_RDONLY, &fd), kPathNotFound);
}

TEST_F(BlockReaderTest, ReasonsNameWhatIsWrong) {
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
  EXPECT_EQ(RecordCountReason(961, 74), "961 bytes is not a whole number of 74-byte records");
}

// Names in the directory, sorted.
std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

/// Runs body in a child process with the given file-size limit (SIGXFSZ ignored, so a write
/// past it fails as on a full disk); returns the wait status.
int InChild(const std::function<int()>& body, rlim_t fileSizeLimit = RLIM_INFINITY) {
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t pid = fork();
  if (pid == 0) {
    signal(SIGXFSZ, SIG_IGN);
    const struct rlimit limit = {fileSizeLimit, fileSizeLimit};
    setrlimit(RLIMIT_FSIZE, &limit);
    _exit(body());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

// Both kinds of temporary file: unnamed where the file system has them, named elsewhere.
class ReplaceFileTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    ResetProcessStateForTest();
    SetUnnamedFilesForTest(GetParam());
    if (GetParam()) {
      const int fd = OpenUnnamedFile(std::filesystem::temp_directory_path().string(), 0600);
      if (fd < 0) GTEST_SKIP() << "the temporary folder's file system has no unnamed files";
      close(fd);
    }
  }
  void TearDown() override { ResetProcessStateForTest(); }
};

INSTANTIATE_TEST_SUITE_P(Temporaries, ReplaceFileTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Unnamed" : "Named"; });

TEST_P(ReplaceFileTest, ReplacesContentsAndLeavesNoTemporary) {
  TempDir dir;
  dir.Write("DIALFEE.CFG", "old");
  chmod((dir.path() + "/DIALFEE.CFG").c_str(), 0640);
  EXPECT_EQ(ReplaceFileAtomically(dir.path() + "/DIALFEE.CFG", "new contents"), 0);
  EXPECT_EQ(dir.Read("DIALFEE.CFG"), "new contents");
  struct stat info {};
  stat((dir.path() + "/DIALFEE.CFG").c_str(), &info);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  std::vector<FoundFile> files;
  int error = 0;
  ASSERT_TRUE(FindFiles(dir.path(), "*", &files, &error));
  EXPECT_EQ(files.size(), 1u);
  EXPECT_EQ(ReplaceFileAtomically(dir.path() + "/nodir/X", "x"), 3);
  // A new file in the current directory gets the mode of any new file.
  EXPECT_EQ(ReplaceFileAtomically("FDRESULT.TXT", "results"), 0);
  stat("FDRESULT.TXT", &info);
  EXPECT_EQ(info.st_mode & 0777, NewFileMode());
  EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"DIALFEE.CFG", "FDRESULT.TXT"}));
}

TEST_P(ReplaceFileTest, WhatReplacesADeviceGetsTheUsualModeNotTheDevices) {
  // FDRESULT.TXT linked to /dev/null: the new file must not take the device's mode, which
  // would leave a world-writable file in the folder.
  TempDir dir;
  const std::string toDevice = dir.path() + "/FDRESULT.TXT";
  ASSERT_EQ(symlink("/dev/null", toDevice.c_str()), 0);
  EXPECT_EQ(ReplaceFileAtomically(toDevice, "results"), 0);
  struct stat info {};
  ASSERT_EQ(lstat(toDevice.c_str(), &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));
  EXPECT_EQ(info.st_mode & 0777, NewFileMode());
  EXPECT_EQ(dir.Read("FDRESULT.TXT"), "results");
}

TEST_P(ReplaceFileTest, AFailedWriteKeepsTheOldFileAndLeavesNothingElse) {
  static int failWith = 0;
  for (const int err : {EIO, ENOSPC, EFBIG, EDQUOT}) {
    SCOPED_TRACE(std::strerror(err));
    TempDir dir;
    dir.Write("DIALFEE.CFG", "old");
    failWith = err;
    SetWriteForTest([](int, const void*, std::size_t) -> ssize_t {
      errno = failWith;
      return -1;
    });
    EXPECT_EQ(ReplaceFileAtomically(dir.path() + "/DIALFEE.CFG", "new contents"), 101);
    SetWriteForTest(nullptr);
    EXPECT_EQ(dir.Read("DIALFEE.CFG"), "old");
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"DIALFEE.CFG"});
  }
}

// The real thing: a file-size limit stops the write half-way, as a full disk does.
TEST_P(ReplaceFileTest, AFileSizeLimitKeepsTheOldFile) {
  TempDir dir;
  dir.Write("DIALFEE.CFG", "old");
  const std::string path = dir.path() + "/DIALFEE.CFG";
  const int status =
      InChild([&] { return ReplaceFileAtomically(path, std::string(5000, 'x')); }, 1000);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 101);
  EXPECT_EQ(dir.Read("DIALFEE.CFG"), "old");
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"DIALFEE.CFG"});
}

TEST_P(ReplaceFileTest, ANewFileIsCreatedWholeOrNotAtAll) {
  TempDir dir;
  const std::string path = dir.path() + "/DIALFEE.SET";
  // A file-size limit stops the write half-way: neither the file nor a temporary is left.
  for (const rlim_t room : {rlim_t{0}, rlim_t{30}}) {
    const int status = InChild([&] { return CreateFileWhole(path, std::string(74, 'h')); }, room);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 101);
    EXPECT_TRUE(Names(dir.path()).empty());
  }
  EXPECT_EQ(CreateFileWhole(path, std::string(74, 'h')), 0);
  EXPECT_EQ(dir.Read("DIALFEE.SET"), std::string(74, 'h'));
  struct stat info {};
  stat(path.c_str(), &info);
  EXPECT_EQ(info.st_mode & 0777, NewFileMode());
  // A file that another program created meanwhile stands as it is.
  dir.Write("DIALFEE.SET", "made by another run");
  EXPECT_EQ(CreateFileWhole(path, std::string(74, 'h')), 0);
  EXPECT_EQ(dir.Read("DIALFEE.SET"), "made by another run");
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"DIALFEE.SET"});
  EXPECT_EQ(CreateFileWhole(dir.path() + "/nodir/DIALFEE.SET", "x"), 3);
}

// FAT and CIFS folders refuse modes: the file is written all the same.
TEST_P(ReplaceFileTest, ARefusedModeDoesNotFailTheWrite) {
  TempDir dir;
  dir.Write("FDRESULT.TXT", "old");
  SetFchmodForTest([](int, mode_t) {
    errno = EPERM;
    return -1;
  });
  EXPECT_EQ(ReplaceFileAtomically(dir.path() + "/FDRESULT.TXT", "new"), 0);
  EXPECT_EQ(ReplaceFileAtomically(dir.path() + "/DIALFEE.CFG", "created"), 0);
  SetFchmodForTest(nullptr);
  EXPECT_EQ(dir.Read("FDRESULT.TXT"), "new");
  EXPECT_EQ(dir.Read("DIALFEE.CFG"), "created");
  EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"DIALFEE.CFG", "FDRESULT.TXT"}));
}

// A run stopped while it writes the replacement: a signal removes the named temporary file;
// kill -9 cannot, and only the unnamed file leaves nothing behind.
TEST_P(ReplaceFileTest, ARunStoppedInTheMiddleLeavesTheOldFile) {
  static int stopWith = 0;
  for (const int sig : {SIGTERM, SIGQUIT, SIGKILL}) {
    SCOPED_TRACE(strsignal(sig));
    TempDir dir;
    dir.Write("FDRESULT.TXT", "old");
    const std::string path = dir.path() + "/FDRESULT.TXT";
    stopWith = sig;
    const int status = InChild([&] {
      InstallFatalSignalHandlers(nullptr);
      SetWriteForTest([](int, const void*, std::size_t) -> ssize_t {
        raise(stopWith);
        return -1;
      });
      ReplaceFileAtomically(path, "new");
      return 50;
    });
    if (sig == SIGKILL) {
      EXPECT_TRUE(WIFSIGNALED(status));
    } else {
      ASSERT_TRUE(WIFEXITED(status));
      EXPECT_EQ(WEXITSTATUS(status), 128 + sig);
    }
    EXPECT_EQ(dir.Read("FDRESULT.TXT"), "old");
    const std::vector<std::string> names = Names(dir.path());
    if (sig == SIGKILL && !GetParam()) {
      ASSERT_EQ(names.size(), 2u);
      EXPECT_EQ(names[0].rfind(".FDRESULT.TXT.", 0), 0u);
    } else {
      EXPECT_EQ(names, std::vector<std::string>{"FDRESULT.TXT"});
    }
  }
}

TEST(DosPathTest, CaseSeparatorsDrivesAndWildcards) {
  TempDir dir;
  mkdir((dir.path() + "/fd").c_str(), 0755);
  dir.Write("fd/outbound.his", "x");
  dir.Write("fd/17.MSG", "x");
  dir.Write("fd/3.msg", "x");
  EXPECT_EQ(ResolvePath("FD\\OUTBOUND.HIS"), "fd/outbound.his");
  EXPECT_EQ(ResolvePath("fd/Outbound.His"), "fd/outbound.his");
  EXPECT_EQ(ResolvePath(dir.path() + "\\FD\\"), dir.path() + "/fd/");
  EXPECT_EQ(ResolvePath("C:" + dir.path() + "\\FD\\OUTBOUND.HIS"), dir.path() + "/fd/outbound.his");
  EXPECT_EQ(ResolvePath("FD\\NEW.TXT"), "fd/NEW.TXT");
  EXPECT_TRUE(FileExists("FD\\OUTBOUND.HIS"));
  EXPECT_TRUE(FileExists("fd"));
  EXPECT_TRUE(FileExists("FD\\*.MSG"));
  EXPECT_TRUE(FileExists("FD\\?.MSG"));
  EXPECT_FALSE(FileExists("FD\\*.TXT"));
  EXPECT_FALSE(FileExists("FDX\\OUTBOUND.HIS"));
  EXPECT_FALSE(FileExists(""));
  std::vector<FoundFile> files;
  int error = 0;
  EXPECT_TRUE(FindFiles("FD\\", "*.MSG", &files, &error));
  EXPECT_EQ(files.size(), 2u);
  EXPECT_FALSE(FindFiles("NOPE\\", "*.MSG", &files, &error));
  EXPECT_EQ(error, 3);
}

TEST(DosPathTest, WildcardMatch) {
  EXPECT_TRUE(WildcardMatch("*.MSG", "12.msg"));
  EXPECT_TRUE(WildcardMatch("*.*", "NOEXT"));
  EXPECT_FALSE(WildcardMatch("*.MSG", "12.msgx"));
  EXPECT_TRUE(WildcardMatch("A?C", "abc"));
  EXPECT_FALSE(WildcardMatch("A?C", "ac"));
  // A "*" in a name on disk is a character like any other; the pattern's "*" still matches.
  EXPECT_TRUE(WildcardMatch("*.MSG", "*x.msg"));
  EXPECT_TRUE(WildcardMatch("*a", "*ba"));
}

// A folder typed without its trailing separator gets one where it fits: "\" when the text is
// written DOS-style (a "\" or a drive letter in it), "/" otherwise.
TEST(DosPathTest, AFolderGetsItsTrailingSeparator) {
  TempDir dir;
  mkdir((dir.path() + "/fd").c_str(), 0755);
  mkdir((dir.path() + "/fd/sub").c_str(), 0755);
  dir.Write("fd/outbound.his", "x");
  struct Case {
    std::string text;
    std::size_t width;
    std::string result;
  } cases[] = {
      {"fd", 30, "fd/"},
      {"FD", 30, "FD/"},
      {"fd/sub", 30, "fd/sub/"},
      {"fd\\sub", 30, "fd\\sub\\"},
      {"FD\\SUB", 30, "FD\\SUB\\"},
      {"C:" + dir.path() + "/fd", 200, "C:" + dir.path() + "/fd\\"},
      {dir.path() + "/fd", 200, dir.path() + "/fd/"},
      {"c:", 30, "c:\\"},
      {".", 30, "./"},
      {"fd", 3, "fd/"},
      {"fd", 2, "fd"},
      {"fd/", 30, "fd/"},
      {"fd\\", 30, "fd\\"},
      {"nowhere", 30, "nowhere"},
      {"fd/outbound.his", 30, "fd/outbound.his"},
      {"", 30, ""},
      {"f?", 30, "f?"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WithFolderSeparator(c.text, c.width), c.result) << c.text << ", width " << c.width;
  }
}

}  // namespace
