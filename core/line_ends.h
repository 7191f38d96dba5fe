// Line-end bitmaps of a block of text and the line starts they give, with the processor's
// vector instructions where it has them.
#pragma once

#include <cstddef>
#include <cstdint>

/// Whether code for the processor's vector instructions (AVX2) is used: where it runs and
/// has not been turned off for a test. Every such piece of code has a plain twin.
bool UseVectorCode();
/// Test seam: false runs the plain twins (true restores the choice by the processor).
void SetVectorCodeForTest(bool allowed);

/// The line ends ('\n', '\r', 26) of size bytes at data as bits in ends, the CRs in crs,
/// byte i as bit i % 64 of word i / 64; the bits past size are 0. Both hold (size + 63) / 64
/// words.
void MarkLineEnds(const char* data, std::size_t size, std::uint64_t* ends, std::uint64_t* crs);

/// Starts FindLineStarts may write past the last one it counts: starts needs this many
/// entries of room beyond the count.
constexpr std::size_t kLineStartsSlack = 4;

/// The line starts at and after from (a start itself) in words [from / 64, endWord) of the
/// bitmaps of MarkLineEnds, before limit: every byte after a line end, except a LF after a CR
/// (the line starts after it). Returns how many, the last of them in *last, and all of them
/// in starts unless it is nullptr.
std::size_t FindLineStarts(const std::uint64_t* ends, const std::uint64_t* crs, std::size_t from,
                           std::size_t endWord, std::size_t limit, std::uint32_t* starts,
                           std::size_t* last);
