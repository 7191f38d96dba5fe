// Line-end bitmaps and line starts: a plain loop, and its AVX2 twin where the processor has
// the instructions.
#include "core/line_ends.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include <bit>

namespace {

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

}  // namespace

bool UseVectorCode() { return processorHasAvx2 && vectorCodeAllowed; }
void SetVectorCodeForTest(bool allowed) { vectorCodeAllowed = allowed; }

void MarkLineEnds(const char* data, std::size_t size, std::uint64_t* ends, std::uint64_t* crs) {
#if defined(__x86_64__) && defined(__GNUC__)
  if (UseVectorCode()) {
    MarkLineEndsAvx2(data, size, ends, crs);
    return;
  }
#endif
  MarkLineEndsPlain(data, size, ends, crs);
}

std::size_t FindLineStarts(const std::uint64_t* ends, const std::uint64_t* crs, std::size_t from,
                           std::size_t endWord, std::size_t limit, std::uint32_t* starts,
                           std::size_t* last) {
#if defined(__x86_64__) && defined(__GNUC__)
  if (UseVectorCode()) return LineStartsAvx2(ends, crs, from, endWord, limit, starts, last);
#endif
  return LineStartsPlain(ends, crs, from, endWord, limit, starts, last);
}
