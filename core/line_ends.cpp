// Line-end and line-start bitmaps and line starts: a plain loop, and its AVX2 twin where the
// processor has the instructions.
#include "core/line_ends.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include <bit>
#include <cstring>

namespace {

// Marks the line ends and line starts of a text block as bits, 64 bytes to a word, and turns start
// bits into offsets. MarkLineEnds fills the bitmap that FindLineStarts later walks. Both ask
// UseVectorCode on each call and run a plain loop or its AVX2 twin, which must agree on every
// bitmap, count and offset that callers use. The AVX2 marking leaves a last, partly filled word to
// the plain loop. The shared state is the processor's answer, taken once, and the switch for
// tests.
constexpr char kCtrlZ = 26;

inline bool IsLineEnd(char c) { return c == '\n' || c == '\r' || c == kCtrlZ; }

// MarkLineEnds from word `word` on, byte by byte (the bytes before it are read for the
// starts of its first bits).
std::size_t MarkLineEndsPlain(const char* data, std::size_t size, std::size_t word,
                              std::uint64_t* ends, std::uint64_t* starts, const LineSift* sift,
                              std::uint64_t* sifted) {
  // The value size stands for "none found yet", which is also what the caller gets when there is
  // no Ctrl-Z.
  std::size_t ctrlZ = size;
  for (; word * 64 < size; ++word) {
    const std::size_t base = word * 64;
    // The last word may cover fewer than 64 bytes; its remaining bits stay 0.
    const std::size_t count = size - base < 64 ? size - base : 64;
    std::uint64_t endBits = 0;
    std::uint64_t startBits = 0;
    for (std::size_t j = 0; j < count; ++j) {
      const std::size_t i = base + j;
      const char c = data[i];
      if (IsLineEnd(c)) endBits |= std::uint64_t{1} << j;
      if (c == kCtrlZ && ctrlZ == size) ctrlZ = i;
      // For "a\r\nb" the ends are bits 1 and 2 and the only start is bit 3, as the LF at 2 belongs
      // to the CR before it. A Ctrl-Z straight after a CR is no start either, but a second CR is
      // one: it ends an empty line.
      if (i > 0 && IsLineEnd(data[i - 1]) && !(data[i - 1] == '\r' && IsLineEnd(c) && c != '\r')) {
        startBits |= std::uint64_t{1} << j;
      }
    }
    ends[word] = endBits;
    starts[word] = startBits;
    if (sift != nullptr) {
      std::uint64_t kept = 0;
      for (std::size_t j = 0; j < count; ++j) {
        // The character looked at may lie past size when a line starts near the end, so the buffer
        // must be readable there.
        if (sift->letters.find(data[base + j + sift->column]) != std::string_view::npos) {
          kept |= std::uint64_t{1} << j;
        }
      }
      sifted[word] = startBits & kept;
    }
  }
  return ctrlZ;
}

// The line starts at and after from (a start itself) in words [from / 64, endWord), before
// limit.
std::size_t LineStartsPlain(const std::uint64_t* startBits, std::size_t from, std::size_t endWord,
                            std::size_t limit, std::uint32_t* starts, std::size_t* last) {
  std::size_t count = 0;
  *last = from;
  for (std::size_t word = from / 64; word < endWord; ++word) {
    // In the word of from this drops earlier starts and sets the bit of from itself, so from is
    // counted even where the bitmap does not mark it.
    std::uint64_t bits = StartsInWord(startBits, word, from, limit);
    const std::size_t base = word * 64;
    while (bits != 0) {
      *last = base + static_cast<std::size_t>(std::countr_zero(bits));
      // Offsets are stored in 32 bits, so the block must be smaller than 4 GiB.
      if (starts != nullptr) starts[count] = static_cast<std::uint32_t>(*last);
      ++count;
      // Clears the lowest set bit, so the loop runs once for each start and not once for each
      // byte.
      bits &= bits - 1;
    }
  }
  return count;
}

#if defined(__x86_64__) && defined(__GNUC__)
// Bit j: the byte at offset j of the 32 at p is one of the letters of the nibble tables
// (each letter a bit of its own in the table of its low and of its high four bits).
__attribute__((target("avx2"))) inline std::uint32_t LettersAt(const char* p, __m256i lowTable,
                                                               __m256i highTable) {
  const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  const __m256i nibble = _mm256_set1_epi8(0x0F);
  // The shuffle gives 0 for an index byte whose top bit is set; the mask keeps the index within 0
  // to 15 for bytes of 0x80 and above too.
  const __m256i low = _mm256_shuffle_epi8(lowTable, _mm256_and_si256(bytes, nibble));
  // There is no shift of single bytes here: the 16-bit shift brings in bits of the neighbouring
  // byte, which the mask removes.
  const __m256i high =
      _mm256_shuffle_epi8(highTable, _mm256_and_si256(_mm256_srli_epi16(bytes, 4), nibble));
  // A byte is a letter only when both lookups share a bit. With "CBNVS", 'R' (0x52) gets 2 from
  // the low table (B) and 8 + 16 from the high one (V and S), so the result is 0 and it is
  // refused.
  const __m256i none = _mm256_cmpeq_epi8(_mm256_and_si256(low, high), _mm256_setzero_si256());
  return ~static_cast<std::uint32_t>(_mm256_movemask_epi8(none));
}

__attribute__((target("avx2,bmi"))) std::size_t MarkLineEndsAvx2(const char* data, std::size_t size,
                                                                 std::uint64_t* ends,
                                                                 std::uint64_t* starts,
                                                                 const LineSift* sift,
                                                                 std::uint64_t* sifted) {
  alignas(32) unsigned char lowNibbles[32] = {};
  alignas(32) unsigned char highNibbles[32] = {};
  if (sift != nullptr) {
    // Each letter takes one bit of a table byte, which is why a sift may have at most eight.
    for (std::size_t k = 0; k < sift->letters.size() && k < 8; ++k) {
      const auto c = static_cast<unsigned char>(sift->letters[k]);
      // The AVX2 shuffle looks up each 16-byte half in its own half of the table, so both halves
      // need the same entries.
      for (const std::size_t half : {std::size_t{0}, std::size_t{16}}) {
        lowNibbles[half + (c & 0x0F)] |= static_cast<unsigned char>(1u << k);
        highNibbles[half + (c >> 4)] |= static_cast<unsigned char>(1u << k);
      }
    }
  }
  const __m256i lowTable = _mm256_load_si256(reinterpret_cast<const __m256i*>(lowNibbles));
  const __m256i highTable = _mm256_load_si256(reinterpret_cast<const __m256i*>(highNibbles));
  const std::size_t column = sift != nullptr ? sift->column : 0;
  const __m256i lf = _mm256_set1_epi8('\n');
  const __m256i cr = _mm256_set1_epi8('\r');
  const __m256i eof = _mm256_set1_epi8(kCtrlZ);
  __m256i anyEof = _mm256_setzero_si256();
  std::uint64_t endBefore = 0;  // bit 63 of the word before: its last byte ends a line
  std::uint64_t crBefore = 0;   // and is a CR
  std::size_t word = 0;
  // Takes full words only, so the loads from p stay inside the block. With 130 bytes it handles
  // words 0 and 1 and leaves 2 bytes to the plain loop.
  for (; word * 64 + 64 <= size; ++word) {
    const char* p = data + word * 64;
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
    const __m256i crA = _mm256_cmpeq_epi8(a, cr);
    const __m256i crB = _mm256_cmpeq_epi8(b, cr);
    const __m256i eofA = _mm256_cmpeq_epi8(a, eof);
    const __m256i eofB = _mm256_cmpeq_epi8(b, eof);
    // Only notes that a Ctrl-Z was seen; its offset is looked up once after the loop, which keeps
    // a branch out of it.
    anyEof = _mm256_or_si256(anyEof, _mm256_or_si256(eofA, eofB));
    const __m256i endsA = _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(a, lf), crA), eofA);
    const __m256i endsB = _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(b, lf), crB), eofB);
    const auto low = static_cast<std::uint32_t>(_mm256_movemask_epi8(endsA));
    const auto high = static_cast<std::uint32_t>(_mm256_movemask_epi8(endsB));
    const std::uint64_t endBits = std::uint64_t{low} | (std::uint64_t{high} << 32);
    const auto crLow = static_cast<std::uint32_t>(_mm256_movemask_epi8(crA));
    const auto crHigh = static_cast<std::uint32_t>(_mm256_movemask_epi8(crB));
    const std::uint64_t crBits = std::uint64_t{crLow} | (std::uint64_t{crHigh} << 32);
    // Line ends other than CR whose previous byte is a CR. For "a\r\nb" endBits is 0b0110 and
    // crBits 0b0010, which gives 0b0100; the next line turns 0b1100 into the start 0b1000.
    // crBefore covers a CR that was the last byte of the previous word.
    const std::uint64_t endAfterCr = endBits & ~crBits & ((crBits << 1) | crBefore);
    std::uint64_t startBits = ((endBits << 1) | endBefore) & ~endAfterCr;
    if (word == 0) startBits &= ~std::uint64_t{1};
    ends[word] = endBits;
    starts[word] = startBits;
    if (sift != nullptr) {
      const std::uint64_t kept = std::uint64_t{LettersAt(p + column, lowTable, highTable)} |
                                 std::uint64_t{LettersAt(p + column + 32, lowTable, highTable)}
                                     << 32;
      sifted[word] = startBits & kept;
    }
    // Carried as 0 or 1 into bit 0 of the next word; without this a line starting exactly on a
    // word boundary would be lost.
    endBefore = endBits >> 63;
    crBefore = crBits >> 63;
  }
  std::size_t ctrlZ = size;
  // Needs no carried bits, since the plain loop reads the byte before its first word from data.
  if (word * 64 < size) ctrlZ = MarkLineEndsPlain(data, size, word, ends, starts, sift, sifted);
  // A Ctrl-Z in the full words comes before one in the tail, so it replaces the tail's answer. The
  // memchr cannot come back empty, because the loop has seen the byte.
  if (!_mm256_testz_si256(anyEof, anyEof)) {
    ctrlZ =
        static_cast<std::size_t>(static_cast<const char*>(std::memchr(data, kCtrlZ, size)) - data);
  }
  return ctrlZ;
}

// LineStartsPlain with the bits taken four at a time without a branch (most words hold one
// to three starts), and the processor's popcnt.
__attribute__((target("avx2,popcnt,bmi"))) std::size_t LineStartsAvx2(
    const std::uint64_t* startBits, std::size_t from, std::size_t endWord, std::size_t limit,
    std::uint32_t* starts, std::size_t* last) {
  std::size_t count = 0;
  *last = from;
  for (std::size_t word = from / 64; word < endWord; ++word) {
    std::uint64_t bits = StartsInWord(startBits, word, from, limit);
    const std::size_t base = word * 64;
    // An empty word must not reach the next line: with 64 leading zeros it would set *last to base
    // - 1.
    if (bits == 0) continue;
    *last = base + 63 - static_cast<std::size_t>(std::countl_zero(bits));
    // Taken before the loops below, which clear the bits they store.
    const int n = std::popcount(bits);
    if (starts != nullptr) {
      // Writes four entries whatever n is. Once bits is 0, countr_zero gives 64 and the entry is a
      // meaningless base + 64. As count grows only by n, the next word overwrites such entries,
      // and kLineStartsSlack leaves room for those after the last word.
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

// Asks for each feature named in the target attributes above; running those functions without one
// of them could stop the program with an illegal instruction.
bool ProcessorHasAvx2() {
#if defined(__x86_64__) && defined(__GNUC__)
  __builtin_cpu_init();  // may run before the library's own initialisation
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt") &&
         __builtin_cpu_supports("bmi");
#else
  return false;
#endif
}

// Still false while static objects set up earlier are being built, so a call from one of them
// takes the plain code.
const bool processorHasAvx2 = ProcessorHasAvx2();
// A plain variable without a lock: change it only while no other thread is marking or finding
// lines.
bool vectorCodeAllowed = true;

}  // namespace

bool UseVectorCode() { return processorHasAvx2 && vectorCodeAllowed; }
void SetVectorCodeForTest(bool allowed) { vectorCodeAllowed = allowed; }

std::size_t MarkLineEnds(const char* data, std::size_t size, std::uint64_t* ends,
                         std::uint64_t* starts, const LineSift* sift, std::uint64_t* sifted) {
#if defined(__x86_64__) && defined(__GNUC__)
  // The call sits inside the #if because the twin is not compiled for other targets, where
  // UseVectorCode returns false in any case.
  if (UseVectorCode()) return MarkLineEndsAvx2(data, size, ends, starts, sift, sifted);
#endif
  return MarkLineEndsPlain(data, size, 0, ends, starts, sift, sifted);
}

std::size_t FindLineStarts(const std::uint64_t* startBits, std::size_t from, std::size_t endWord,
                           std::size_t limit, std::uint32_t* starts, std::size_t* last) {
#if defined(__x86_64__) && defined(__GNUC__)
  if (UseVectorCode()) return LineStartsAvx2(startBits, from, endWord, limit, starts, last);
#endif
  return LineStartsPlain(startBits, from, endWord, limit, starts, last);
}
