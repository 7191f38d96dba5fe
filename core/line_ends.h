// Line-end and line-start bitmaps of a block of text and the line starts they give, with the
// processor's vector instructions where it has them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

/// Whether code for the processor's vector instructions (AVX2) is used: where it runs and
/// has not been turned off for a test. Every such piece of code has a plain twin.
bool UseVectorCode();
/// Test seam: false runs the plain twins (true restores the choice by the processor).
void SetVectorCodeForTest(bool allowed);

/// A sift of line starts by one character: the starts whose character at column (from 0) is
/// one of at most eight letters.
struct LineSift {
  std::size_t column = 0;
  std::string_view letters;
};

/// The line ends ('\n', '\r', 26) of size bytes at data as bits in ends, and the line starts
/// in starts: every byte after a line end, except a line end after a CR that is no CR itself
/// (the LF of a CR LF); byte i as bit i % 64 of word i / 64. Byte 0 is no start (it follows
/// the text before the block), and the bits past size are 0. All hold (size + 63) / 64 words.
/// With a sift, also the starts it keeps in sifted (reading the characters up to
/// sift->column + 63 bytes past size). Returns the offset of the first Ctrl-Z (26), size
/// when there is none.
std::size_t MarkLineEnds(const char* data, std::size_t size, std::uint64_t* ends,
                         std::uint64_t* starts, const LineSift* sift = nullptr,
                         std::uint64_t* sifted = nullptr);

/// The starts in word `word` of a starts bitmap of the lines from `from` (a start itself,
/// marked or not) on, before limit.
inline std::uint64_t StartsInWord(const std::uint64_t* starts, std::size_t word, std::size_t from,
                                  std::size_t limit) {
  std::uint64_t bits = starts[word];
  if (word == from / 64) {
    bits &= ~std::uint64_t{0} << (from % 64) << 1;  // only those after from
    bits |= std::uint64_t{1} << (from % 64);
  }
  const std::size_t base = word * 64;
  if (base + 64 > limit) bits &= limit <= base ? 0 : ~std::uint64_t{0} >> (base + 64 - limit);
  return bits;
}

/// Starts FindLineStarts may write past the last one it counts: starts needs this many
/// entries of room beyond the count.
constexpr std::size_t kLineStartsSlack = 4;

/// The line starts at and after from (a start itself) in words [from / 64, endWord) of the
/// starts bitmap of MarkLineEnds, before limit (from < limit). Returns how many, the last of
/// them in *last, and all of them in starts unless it is nullptr.
std::size_t FindLineStarts(const std::uint64_t* startBits, std::size_t from, std::size_t endWord,
                           std::size_t limit, std::uint32_t* starts, std::size_t* last);
