// Block reads: partial records, read errors, reading ahead and the codes of failed opens.
#include "core/block_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <thread>

#include "core/file_errors.h"
#include "core/line_reader.h"
#include "core/os.h"
#include "tests/support/test_support.h"

namespace {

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
      TestOs().files.read = [&reads](int fd, void* data, std::size_t size) -> ssize_t {
        if (reads++ < 2) return ::read(fd, data, size);
        errno = EIO;  // after the first two blocks
        return -1;
      };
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
        const std::string_view expected = std::string_view(line).substr(0, 62);
        const auto one = [&lines, expected](std::string_view given) { lines += given == expected; };
        const auto run = [&one](const LineRun& r) {
          for (std::size_t i = 0; i < r.count; ++i) {
            one(std::string_view(r.text + r.starts[i], r.EndOf(r.starts[i]) - r.starts[i]));
          }
        };
        reader.ForEachLineRun(255, run, one);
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
      TestOs().files.read = nullptr;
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

// A program may end (exit, after a Runtime error) while another of its threads still reads:
// the real door to the files stays whole through exit. Run in a child with its error output
// on a pipe: a destroyed door shows as a sanitizer's report or a pure virtual call.
TEST(RealDoorTest, AThreadStillReadingWhileTheProgramExitsFindsTheDoorWhole) {
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    dup2(pipeEnds[1], STDERR_FILENO);
    close(pipeEnds[0]);
    const OsDoor door = RealOs();
    std::atomic<bool> reading{false};
    std::thread([&door, &reading] {
      char byte;
      for (;;) {
        door.files->Read(-1, &byte, 1);
        reading = true;
      }
    }).detach();
    while (!reading) {
    }
    std::exit(0);
  }
  close(pipeEnds[1]);
  std::string err;
  char buffer[512];
  for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;) {
    err.append(buffer, static_cast<std::size_t>(n));
  }
  close(pipeEnds[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(err, "");
}

}  // namespace
