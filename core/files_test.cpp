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
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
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

// Random texts over several blocks, with line ends placed on and around the block
// boundaries, read line by line, all at once (one by one or in runs), and half and half, by
// the vector code and by the plain loop alike.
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
// and is kept for the thread that started it.
TEST_F(BlockReaderTest, ReadErrorEndsTheProgramOrIsKept) {
  mkdir((dir->path() + "/sub").c_str(), 0755);
  for (const bool kept : {false, true}) {
    LineReader reader;
    reader.Adopt(::open((dir->path() + "/sub").c_str(), O_RDONLY));  // read(2) fails: EISDIR
    if (kept) reader.KeepReadErrors();
    if (!kept) {
      EXPECT_EQ(ExitStatusOf([&] { reader.AtEnd(); }), 100);
      continue;
    }
    EXPECT_EQ(reader.ForEachLine(255, [](std::string_view) {}), 0);
    EXPECT_TRUE(reader.AtEnd());
    EXPECT_EQ(reader.readError(), 100);
  }
}

TEST_F(BlockReaderTest, OpenErrorsAreDosCodes) {
  BlockReader reader;
  EXPECT_EQ(reader.Open(dir->path() + "/missing"), 2);
  EXPECT_EQ(reader.Open(dir->path() + "/nodir/missing"), 3);
  mkdir((dir->path() + "/sub").c_str(), 0755);
  EXPECT_EQ(reader.Open(dir->path() + "/sub"), 5);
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
}

}  // namespace
