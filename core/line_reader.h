// Text lines with DOS line ends, read a block at a time.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/block_reader.h"
#include "core/line_ends.h"

/// Whole lines inside one block of a LineReader, given to a caller that looks at many lines
/// at once (LineReader::ForEachLineRun). Every line's end lies in the block; a run given
/// with its starts has at most LineRunLimit lines (a run of bits alone may hold a block's).
constexpr std::size_t LineRunLimit = 64 * 64 + 1;
struct LineRun {
  const char* text = nullptr;  ///< the block; BlockReader::kPadding readable bytes follow it
  const std::uint32_t* starts = nullptr;  ///< offsets in text of the lines' first characters
  std::size_t count = 0;
  const std::uint64_t* ends = nullptr;  ///< bit i % 64 of word i / 64: text[i] ends a line
  std::size_t words = 0;                ///< words of ends with bits; one zero word follows
  /// The same lines as bits, for a caller that walks them without starts: the first line
  /// starts at first, the others at the bits of startBits (MarkLineEnds) after it and
  /// before limit, all in words [first / 64, endWord) (StartsOfWord).
  const std::uint64_t* startBits = nullptr;
  std::size_t first = 0;
  std::size_t limit = 0;
  std::size_t endWord = 0;
  /// The starts that the reader's sift keeps (LineReader::SiftLines) as bits; nullptr
  /// without a sift.
  const std::uint64_t* siftedBits = nullptr;

  /// The starts of the run's lines in word `word` of text, as bits from bit 0.
  std::uint64_t StartsOfWord(std::size_t word) const {
    return StartsInWord(startBits, word, first, limit);
  }
  /// Those that the sift keeps, and the run's first line, whose start the block may not
  /// mark.
  std::uint64_t SiftedOfWord(std::size_t word) const {
    return StartsInWord(siftedBits, word, first, limit);
  }
  /// The start of the run's last line.
  std::size_t LastStart() const {
    std::size_t word = endWord - 1;
    std::uint64_t bits = StartsOfWord(word);
    while (bits == 0) bits = StartsOfWord(--word);
    return word * 64 + 63 - static_cast<std::size_t>(std::countl_zero(bits));
  }

  /// The offset of the end (CR, LF or Ctrl-Z) of the line that starts at start.
  std::size_t EndOf(std::size_t start) const {
    std::size_t word = start / 64;
    std::uint64_t bits = ends[word] & (~std::uint64_t{0} << (start % 64));
    while (bits == 0) bits = ends[++word];
    return word * 64 + static_cast<std::size_t>(std::countr_zero(bits));
  }
  /// The line ends among the 64 characters from offset start, as bits from bit 0.
  std::uint64_t EndsFrom(std::size_t start) const {
    const std::size_t word = start / 64;
    const std::size_t shift = start % 64;
    std::uint64_t window = ends[word] >> shift;
    if (shift != 0) window |= ends[word + 1] << (64 - shift);
    return window;
  }
  /// Whether the line that starts at start holds at least n characters (n at most 63).
  bool HoldsAtLeast(std::size_t start, std::size_t n) const {
    return (EndsFrom(start) & ((std::uint64_t{1} << n) - 1)) == 0;
  }
};

/// Lines of a text file: CR LF, LF or CR end a line, Ctrl-Z (26) ends the file. The line
/// ends of a block are found once, for the whole block, as a bitmap (with vector
/// instructions where the processor has them), so a line costs a few instructions.
class LineReader {
 public:
  /// Opens the POSIX path, to be read ahead (BlockReader::ReadAhead); returns 0 or the DOS
  /// code.
  int Open(const std::string& path);
  void Adopt(int fd, std::string name);
  void Close();
  bool IsOpen() const { return reader_.IsOpen(); }
  /// True at the end of the file or at a Ctrl-Z.
  bool AtEnd() {
    if (ended_) return true;
    const std::string_view available = reader_.Peek();
    if (available.empty() || available[0] == 26) ended_ = true;
    return ended_;
  }
  /// The next line as at most maxLength characters (the rest of the line is skipped); at the
  /// end of the file an empty line. The view lasts until the next call. Inline for the usual
  /// line, whose end and the byte after it (a LF after a CR) lie in the current block.
  std::string_view ReadLine(std::size_t maxLength) {
    if (!ended_) {
      const std::string_view available = reader_.Peek();
      if (!available.empty()) {
        MarkBlock();
        const std::size_t from = static_cast<std::size_t>(available.data() - block_);
        const std::size_t i = NextEnd(from) - from;
        if (i + 1 < available.size()) {
          const char end = available[i];
          if (end == 26) {
            reader_.Consume(i);
            ended_ = true;
          } else {
            reader_.Consume(i + 1 + (end == '\r' && available[i + 1] == '\n' ? 1 : 0));
          }
          return available.substr(0, i < maxLength ? i : maxLength);
        }
      }
    }
    return ReadLineAcrossBlocks(maxLength);
  }
  /// Every line left, as `while (!AtEnd()) ReadLine(maxLength)` gives them, mostly in runs:
  /// run(const LineRun&) gets the lines that lie whole inside a block (their texts uncut),
  /// line(std::string_view) a line that goes on into the next block (cut to maxLength), in
  /// file order. Returns how many lines there were.
  template <class Run, class Line>
  std::int64_t ForEachLineRun(std::size_t maxLength, Run&& run, Line&& line) {
    return WalkLines<Give::kStarts>(maxLength, run, line);
  }
  /// ForEachLineRun for a caller that walks the runs' lines by their bits (StartsOfWord,
  /// SiftedOfWord): the runs' starts are left nullptr and their count 0, and a run may
  /// hold more than LineRunLimit lines (the whole lines of a block).
  template <class Run, class Line>
  void ForEachLineRunOfBits(std::size_t maxLength, Run&& run, Line&& line) {
    WalkLines<Give::kBits>(maxLength, run, line);
  }
  /// Marks in every block read from now on the line starts that sift keeps (its letters are
  /// kept by reference), for the runs' SiftedOfWord.
  void SiftLines(const LineSift& sift) {
    sift_ = sift;
    sifts_ = true;
    generation_ = ~std::uint64_t{0};
  }
  /// How many lines are left, as ForEachLineRun would count them: the line starts are counted
  /// a word at a time and not looked at.
  std::int64_t CountLines() {
    const auto none = [](auto&&) {};
    return WalkLines<Give::kCount>(1, none, none);
  }
  /// See BlockReader.
  void KeepReadErrors() { reader_.KeepReadErrors(); }
  void ReadAhead() { reader_.ReadAhead(); }
  void StopAfter(std::uint64_t bytes) { reader_.StopAfter(bytes); }
  int fd() const { return reader_.fd(); }
  std::uint64_t Size() const { return reader_.Size(); }
  std::uint64_t BlockOffset() const { return reader_.blockOffset(); }
  std::uint64_t Position() const { return reader_.Position(); }
  int readError() const { return reader_.readError(); }
  [[noreturn]] void EndWithReadError() const { reader_.EndWithReadError(); }

 private:
  static constexpr std::size_t kEndWords = BlockReader::kBlockSize / 64;
  /// The words of text whose lines make one run: at most LineRunLimit starts.
  static constexpr std::size_t kRunWords = (LineRunLimit - 1) / 64;
  /// Marks the line ends of a block the reader has not marked yet.
  void MarkBlock() {
    if (reader_.generation() != generation_) MarkNewBlock();
  }
  void MarkNewBlock();
  std::string_view ReadLineAcrossBlocks(std::size_t maxLength);
  /// The offset in the block of the first line end at or after from; the block's size when
  /// none is left in it.
  std::size_t NextEnd(std::size_t from) const {
    std::size_t word = from / 64;
    std::uint64_t bits = ends_[word] & (~std::uint64_t{0} << (from % 64));
    while (bits == 0) {
      if (++word >= words_) return blockSize_;
      bits = ends_[word];
    }
    return word * 64 + static_cast<std::size_t>(std::countr_zero(bits));
  }
  /// The starts of the lines from `from` on whose first character lies in words
  /// [from / 64, endWord) and before the first Ctrl-Z, from itself the first of them: how
  /// many, the last of them in *last, and all of them in starts unless it is nullptr.
  std::size_t LineStarts(std::size_t from, std::size_t endWord, std::uint32_t* starts,
                         std::size_t* last) const {
    return FindLineStarts(startBits_.get(), from, endWord, ctrlZ_, starts, last);
  }
  /// The last line start at or after from in words [from / 64, endWord), before the first
  /// Ctrl-Z.
  std::size_t LastStart(std::size_t from, std::size_t endWord) const {
    std::size_t word = endWord - 1;
    std::uint64_t bits = StartsInWord(startBits_.get(), word, from, ctrlZ_);
    while (bits == 0) bits = StartsInWord(startBits_.get(), --word, from, ctrlZ_);
    return word * 64 + 63 - static_cast<std::size_t>(std::countl_zero(bits));
  }
  /// What WalkLines gives its run: nothing (it only counts), the starts, or the bits alone.
  enum class Give { kCount, kStarts, kBits };
  template <Give kGive, class Run, class Line>
  std::int64_t WalkLines(std::size_t maxLength, Run& run, Line& line);

  BlockReader reader_;
  std::string line_;
  bool ended_ = false;
  std::uint64_t generation_ = ~std::uint64_t{0};
  const char* block_ = nullptr;
  std::size_t blockSize_ = 0;
  std::size_t words_ = 0;
  std::size_t ctrlZ_ = 0;  ///< offset of the block's first Ctrl-Z; its size when none
  std::unique_ptr<std::uint64_t[]> ends_;       ///< bit i: byte i of the block ends a line
  std::unique_ptr<std::uint64_t[]> startBits_;  ///< bit i: byte i of the block starts a line
  std::unique_ptr<std::uint32_t[]> starts_;
  LineSift sift_;
  bool sifts_ = false;
  std::unique_ptr<std::uint64_t[]> sifted_;  ///< bit i: a start that the sift keeps
};

template <LineReader::Give kGive, class Run, class Line>
std::int64_t LineReader::WalkLines(std::size_t maxLength, Run& run, Line& line) {
  constexpr bool kStarts = kGive == Give::kStarts;
  std::int64_t lines = 0;
  while (!AtEnd()) {
    const std::string_view available = reader_.Peek();
    MarkBlock();
    const std::size_t size = blockSize_;
    const std::size_t start = static_cast<std::size_t>(available.data() - block_);
    LineRun lineRun;
    lineRun.text = block_;
    lineRun.starts = kStarts ? starts_.get() : nullptr;
    lineRun.ends = ends_.get();
    lineRun.words = words_;
    lineRun.startBits = startBits_.get();
    lineRun.siftedBits = sifted_.get();
    // Runs of the lines that start in kRunWords words of text. The block's last line goes
    // on into the next block (it is read whole below) unless it ends before the block's last
    // byte or at a Ctrl-Z.
    std::size_t at = start;  // where the next line starts
    bool ended = false;
    bool whole = true;
    while (whole && !ended && at < size) {
      // Runs of bits need no room for starts: one run takes the rest of the block.
      const std::size_t runWords = kGive == Give::kBits ? words_ : kRunWords;
      const std::size_t endWord = at / 64 + runWords < words_ ? at / 64 + runWords : words_;
      std::size_t last = at;
      std::size_t count = 0;
      if constexpr (kGive == Give::kBits) {
        last = LastStart(at, endWord);
      } else {
        count = LineStarts(at, endWord, kStarts ? starts_.get() : nullptr, &last);
      }
      bool any = true;  // the run has lines
      const std::size_t lastEnd = NextEnd(last);
      lineRun.first = at;
      lineRun.limit = ctrlZ_;
      lineRun.endWord = endWord;
      if (lastEnd == size || (lastEnd + 1 == size && block_[lastEnd] != 26)) {
        count -= count > 0;
        any = last != at;
        whole = false;
        lineRun.limit = last;
        at = last;
      } else if (block_[lastEnd] == 26) {
        ended = true;
        at = lastEnd;
      } else {
        at = lastEnd + 1 + (block_[lastEnd] == '\r' && block_[lastEnd + 1] == '\n' ? 1 : 0);
        if (at < size && block_[at] == 26) ended = true;
      }
      lines += static_cast<std::int64_t>(count);
      if constexpr (kGive == Give::kBits) {
        if (any) run(static_cast<const LineRun&>(lineRun));
      } else if (kStarts && count > 0) {
        lineRun.count = count;
        run(static_cast<const LineRun&>(lineRun));
      }
    }
    reader_.Consume(at - start);
    if (ended) {
      ended_ = true;
      break;
    }
    if (at < size) {
      line(ReadLine(maxLength));
      ++lines;
    }
  }
  return lines;
}
