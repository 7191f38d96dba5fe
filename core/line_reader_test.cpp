// Text lines: line ends, Ctrl-Z, long lines, lines across blocks, and every way of reading
// them by the vector code and by the plain loop.
#include "core/line_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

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
        for (const int way : {0, 1, 2}) {  // line by line, in runs of starts, of bits
          LineReader reader;
          ASSERT_EQ(reader.Open(dir.path() + "/log.txt"), 0);
          const LineSift sift{3, "c/"};
          if (way == 2) reader.SiftLines(sift);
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
          // A run's lines from its bits; the sifted ones are those whose character at the
          // sift's column (read past the line's end where it is shorter) is one of its
          // letters, and the run's first line.
          const auto bits = [&](const LineRun& r) {
            std::size_t lastStart = r.first;
            for (std::size_t w = r.first / 64; w < r.endWord; ++w) {
              std::uint64_t sifted = 0;
              for (std::uint64_t b = r.StartsOfWord(w); b != 0; b &= b - 1) {
                const std::size_t start = w * 64 + static_cast<std::size_t>(std::countr_zero(b));
                lines.emplace_back(r.text + start, std::min(r.EndOf(start) - start, max));
                lastStart = start;
                if (start == r.first ||
                    sift.letters.find(r.text[start + sift.column]) != std::string_view::npos) {
                  sifted |= std::uint64_t{1} << (start % 64);
                }
              }
              ASSERT_EQ(r.SiftedOfWord(w), sifted) << "word " << w;
            }
            ASSERT_EQ(r.LastStart(), lastStart);
          };
          std::int64_t given = 0;
          if (way == 1) {
            given = reader.ForEachLineRun(max, run, one);
          } else if (way == 2) {
            reader.ForEachLineRunOfBits(max, bits, one);
            given = static_cast<std::int64_t>(lines.size() - byLine);
          } else {
            for (; !reader.AtEnd(); ++given) one(reader.ReadLine(max));
          }
          EXPECT_EQ(given, static_cast<std::int64_t>(expected.size() - byLine));
          ASSERT_EQ(lines, expected) << "round " << round << ", plain " << !vector
                                     << ", line by line " << byLine << ", way " << way;
          EXPECT_TRUE(reader.AtEnd());
        }
      }
    }
  }
  SetVectorCodeForTest(true);
}

}  // namespace
