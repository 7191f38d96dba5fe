// Cutting a text file at line starts: the parts' lines, read one part after the other, are
// the lines of the whole file, whatever line ends, long lines or Ctrl-Z lie at the cuts.
#include "core/line_parts.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace {

std::vector<std::string> LinesOf(LineReader* reader) {
  std::vector<std::string> lines;
  reader->ForEachLineRun(
      255,
      [&lines](const LineRun& run) {
        for (std::size_t i = 0; i < run.count; ++i) {
          const std::size_t start = run.starts[i];
          lines.emplace_back(run.text + start,
                             std::min<std::size_t>(run.EndOf(start) - start, 255));
        }
      },
      [&lines](std::string_view line) { lines.emplace_back(line); });
  return lines;
}

// The lines of the parts in order, as a caller that adds the parts' counts takes them: the
// parts after one that a Ctrl-Z ended are left out.
std::vector<std::string> LinesOfParts(LineParts* parts) {
  std::vector<std::string> lines;
  for (int i = 0; i < parts->count(); ++i) {
    const std::vector<std::string> part = LinesOf(&parts->Part(i));
    lines.insert(lines.end(), part.begin(), part.end());
    if (i + 1 < parts->count() && !parts->ReadToItsEnd(i)) break;
  }
  return lines;
}

TEST(LinePartsTest, PartsHoldTheLinesOfTheFile) {
  std::mt19937 random(26);
  const std::vector<std::string> ends = {"\r\n", "\n", "\r", "\n\r", "\r\r\n", "\r\n\r\n"};
  TempDir dir;
  int cutFiles = 0;
  for (int round = 0; round < 300; ++round) {
    std::string text;
    const int lines = 1 + static_cast<int>(random() % 40);
    for (int i = 0; i < lines; ++i) {
      text += std::string(random() % 3 == 0 ? random() % 400 : random() % 12, 'a' + i % 26);
      if (i + 1 < lines || random() % 2 == 0) text += ends[random() % ends.size()];
    }
    if (random() % 4 == 0) text.insert(random() % (text.size() + 1), 1, '\x1a');
    dir.Write("log", text);
    const std::string path = dir.path() + "/log";
    LineReader whole;
    ASSERT_EQ(whole.Open(path), 0);
    const std::vector<std::string> expected = LinesOf(&whole);

    LineReader first;
    first.Adopt(::open(path.c_str(), O_RDONLY), path);
    LineParts parts;
    const int wanted = 2 + static_cast<int>(random() % 3);
    const int count = parts.Cut(&first, path, wanted, 1 + random() % 20);
    ASSERT_GE(count, 1);
    ASSERT_LE(count, wanted);
    cutFiles += count > 1;
    EXPECT_EQ(LinesOfParts(&parts), expected) << round << ": " << testing::PrintToString(text);
  }
  EXPECT_GT(cutFiles, 200);
}

TEST(LinePartsTest, CutsAtLineStarts) {
  struct Case {
    std::string text;
    int parts;
    std::vector<std::uint64_t> starts;
  } const cases[] = {
      {"aaaa\r\nbbbb\r\n", 2, {0, 6}},        // the cut looks from byte 5, the LF
      {"aaaaa\r\nbbbb\r\n", 2, {0, 7}},       // from byte 5, the CR of a CR LF
      {"aaaaa\rbbbbbb", 2, {0, 6}},           // a CR alone
      {"aaaaa\n\rbbbbb", 2, {0, 6}},          // LF, then a CR that ends an empty line
      {"aaaaaaaaaaaa\r\n", 2, {0}},           // no line starts after the middle
      {"aaaaaa\x1a\r\nbbbb", 2, {0}},         // a Ctrl-Z before the line end after the middle
      {"aaaa\x1a\x62\r\nbbbbbb", 2, {0, 8}},  // one before the middle ends the first part
      {"a\nb\nc\nd\ne\nf\ng\nh\n", 4, {0, 4, 8, 12}},
  };
  TempDir dir;
  for (const Case& c : cases) {
    dir.Write("log", c.text);
    const std::string path = dir.path() + "/log";
    LineReader first;
    first.Adopt(::open(path.c_str(), O_RDONLY), path);
    LineParts parts;
    ASSERT_EQ(parts.Cut(&first, path, c.parts, 1), static_cast<int>(c.starts.size()))
        << testing::PrintToString(c.text);
    for (std::size_t i = 0; i < c.starts.size(); ++i) {
      EXPECT_EQ(parts.Start(static_cast<int>(i)), c.starts[i]) << testing::PrintToString(c.text);
    }
  }
}

TEST(LinePartsTest, SmallFileOrReadFileIsNotCut) {
  TempDir dir;
  dir.Write("log", "aaaa\r\nbbbb\r\ncccc\r\n");
  const std::string path = dir.path() + "/log";
  LineReader first;
  first.Adopt(::open(path.c_str(), O_RDONLY), path);
  LineParts parts;
  EXPECT_EQ(parts.Cut(&first, path, 2, 10), 1);  // halves of 9 bytes
  first.ReadLine(255);
  LineParts late;
  EXPECT_EQ(late.Cut(&first, path, 2, 1), 1);  // reading has begun
}

// Into how many parts the log is cut, by the processors the run may use and whether the
// caller works beside the parts (the report's pass) or waits for them.
TEST(LinePartsForTest, PartsByProcessorsAndCaller) {
  struct Case {
    int processors;
    Caller caller;
    int parts;
  };
  const Case cases[] = {
      {1, Caller::kWorksBeside, 1},  {1, Caller::kWaits, 1},
      {2, Caller::kWorksBeside, 2},  {2, Caller::kWaits, 3},
      {3, Caller::kWorksBeside, 4},  {3, Caller::kWaits, 4},
      {15, Caller::kWorksBeside, 4}, {15, Caller::kWaits, LineParts::kMaxParts},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LinePartsFor(c.processors, c.caller), c.parts)
        << c.processors << " processors, waits " << (c.caller == Caller::kWaits);
  }
}

}  // namespace
