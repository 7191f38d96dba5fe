// Line-end, line-start and sifted bitmaps: the vector code and the plain loop against the
// bytes read one by one.
#include "core/line_ends.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Compares MarkLineEnds and FindLineStarts, once with the vector code allowed and once without,
// against slow reference marks or offsets written out by hand. Expected builds the reference, and
// Marked runs the real code with the global switch set and then puts it back. On a processor
// without AVX2 both runs take the plain path, so the tests still pass but check only that one.
constexpr std::size_t kReadPast = 128;  // the characters a sift may read past the end

struct Marks {
  std::vector<std::uint64_t> ends, starts, sifted;
  std::size_t ctrlZ = 0;
  bool operator==(const Marks&) const = default;
};

// A copy of the rule, kept apart from the tested code so that a mistake there does not also change
// the expected marks.
bool IsEnd(char c) { return c == '\n' || c == '\r' || c == 26; }

// The bitmaps as their definition gives them, byte by byte.
Marks Expected(std::string_view text, const LineSift& sift, std::string_view padded) {
  Marks m;
  const std::size_t words = (text.size() + 63) / 64;
  m.ends.assign(words, 0);
  m.starts.assign(words, 0);
  m.sifted.assign(words, 0);
  // The search covers text and not padded, as a Ctrl-Z past the end must not count.
  m.ctrlZ = text.find('\x1a');
  if (m.ctrlZ == std::string_view::npos) m.ctrlZ = text.size();
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::uint64_t bit = std::uint64_t{1} << (i % 64);
    if (IsEnd(text[i])) m.ends[i / 64] |= bit;
    // Despite its name this also holds for a Ctrl-Z after a CR, which opens no line of its own.
    const bool lfOfCrLf = i > 0 && text[i - 1] == '\r' && IsEnd(text[i]) && text[i] != '\r';
    if (i > 0 && IsEnd(text[i - 1]) && !lfOfCrLf) {
      m.starts[i / 64] |= bit;
      // Reads padded because i + column can lie beyond the end of text.
      if (sift.letters.find(padded[i + sift.column]) != std::string_view::npos) {
        m.sifted[i / 64] |= bit;
      }
    }
  }
  return m;
}

Marks Marked(std::string_view padded, std::size_t size, const LineSift& sift, bool vector) {
  SetVectorCodeForTest(vector);
  Marks m;
  const std::size_t words = (size + 63) / 64;
  m.ends.assign(words, ~std::uint64_t{0});  // every word must be written
  m.starts.assign(words, ~std::uint64_t{0});
  m.sifted.assign(words, ~std::uint64_t{0});
  m.ctrlZ =
      MarkLineEnds(padded.data(), size, m.ends.data(), m.starts.data(), &sift, m.sifted.data());
  // The switch is global, so leaving it off would silently move later tests to the plain code.
  SetVectorCodeForTest(true);
  return m;
}

struct MarkCase {
  const char* what;
  std::string text;
};

TEST(MarkLineEndsTest, VectorAndPlainMarkWhatTheBytesHold) {
  const std::string dialing = "+ 14:23:11  CONNECT 28800/ARQ";
  std::string crLfs;
  // The dialing text has 29 characters and substr stops at its end, so the lengths run from 0 to
  // 29 and the last ten lines repeat the full text.
  for (int i = 0; i < 40; ++i) crLfs += dialing.substr(0, static_cast<std::size_t>(i)) + "\r\n";
  // In the word boundary case the second CR is byte 127 and its LF byte 128, so the pair is
  // recognised only if the CR is carried into the next word. The first pair ends at byte 63, which
  // makes byte 64 a start through the other carry.
  const std::vector<MarkCase> cases = {
      {"empty", ""},
      {"every kind of line end", "a\r\nb\nc\rd\n\re\r\r\nf"},
      {"line ends only", "\r\n\n\r\r\r\n\n\n\r"},
      {"CR LF on every word boundary", std::string(62, 'x') + "\r\n" + std::string(63, 'y') +
                                           "\r\n" + std::string(61, 'z') + "\r\n"},
      {"CR ending the block", std::string(127, 'x') + "\r"},
      {"LF opening the block", "\n" + std::string(100, 'x')},
      {"Ctrl-Z mid-block and again", dialing + "\r\n\x1a" + dialing + "\x1a\r\n"},
      {"Ctrl-Z after a CR", "ab\r\x1a" + dialing},
      {"Ctrl-Z in the tail word", std::string(130, 'x') + "\x1a"},
      {"a line over 255 characters", dialing + std::string(300, 'q') + "\r\n" + dialing},
      {"no line end", std::string(200, 'C')},
      {"lines of every length", crLfs},
      {"sift letters at the column", "0123456789AB" + dialing + "\n" + dialing + "\r" +
                                         "+ 14:23:11  BUSY\r\n+ 14:23:11  Session\r\nshort\n"},
  };
  // Column 12 is where the word after the time begins, such as CONNECT or BUSY.
  const LineSift sifts[] = {{12, "CBNVS"}, {0, "+"}, {3, "\r\n"}, {12, ""}};
  for (const MarkCase& c : cases) {
    // Cutting the end moves it within a word or into the one before, so the split between full
    // words and tail is tried at several places.
    for (const std::size_t cut : {std::size_t{0}, std::size_t{1}, std::size_t{31}}) {
      if (cut > c.text.size()) continue;
      const std::string_view text = std::string_view(c.text).substr(0, c.text.size() - cut);
      // Past the end: a pattern the sift may see, as a block's stale bytes would be.
      std::string padded(text);
      // The line ends in this padding would show up as extra bits if the code marked bytes past
      // size.
      for (std::size_t i = 0; i < kReadPast; ++i) padded += "CB\n"[i % 3];
      for (const LineSift& sift : sifts) {
        const Marks expected = Expected(text, sift, padded);
        EXPECT_EQ(Marked(padded, text.size(), sift, false), expected)
            << c.what << ", cut " << cut << ", plain, sift at " << sift.column;
        EXPECT_EQ(Marked(padded, text.size(), sift, true), expected)
            << c.what << ", cut " << cut << ", vector, sift at " << sift.column;
      }
    }
  }
}

// The starts found from the bitmap: every start after from, before limit, in the words.
TEST(MarkLineEndsTest, LineStartsFromTheBitmapStopAtTheLimit) {
  // The text has 87 bytes, with starts at 3, 7, 10, 13 and 84; the last lies in word 1, the others
  // in word 0.
  const std::string text = "ab\ncd\r\nef\rgh\n" + std::string(70, 'x') + "\nij\n";
  std::vector<std::uint64_t> ends(3), starts(3);
  std::string padded = text + std::string(kReadPast, ' ');
  MarkLineEnds(padded.data(), text.size(), ends.data(), starts.data());
  struct Case {
    std::size_t from, endWord, limit;
    std::vector<std::uint32_t> starts;
  };
  // The limit itself is excluded: 10 drops the start at 10 and 11 keeps it. With endWord 1 the
  // search stops at byte 63, so 84 is missing.
  const std::vector<Case> cases = {
      {0, 2, text.size(), {0, 3, 7, 10, 13, 84}},
      {3, 2, text.size(), {3, 7, 10, 13, 84}},
      {1, 1, text.size(), {1, 3, 7, 10, 13}},  // from need not be marked
      {0, 2, 10, {0, 3, 7}},
      {0, 2, 11, {0, 3, 7, 10}},
      {84, 2, text.size(), {84}},
  };
  for (const bool vector : {false, true}) {
    SetVectorCodeForTest(vector);
    for (const Case& c : cases) {
      // Room for a start at each byte of two words, plus the entries the vector code may write
      // beyond its count.
      std::vector<std::uint32_t> found(64 * 2 + kLineStartsSlack);
      std::size_t last = 0;
      const std::size_t n =
          FindLineStarts(starts.data(), c.from, c.endWord, c.limit, found.data(), &last);
      // Drops those extra entries, which have no defined meaning, before comparing.
      found.resize(n);
      EXPECT_EQ(found, c.starts) << c.from << " " << c.limit << " vector " << vector;
      EXPECT_EQ(last, c.starts.back());
      // Without an output array the count must stay the same.
      EXPECT_EQ(FindLineStarts(starts.data(), c.from, c.endWord, c.limit, nullptr, &last), n);
    }
  }
  SetVectorCodeForTest(true);
}

}  // namespace
