// A text file cut at line starts into parts, each read by a reader of its own.
#pragma once

#include <cstdint>
#include <string>

#include "core/line_reader.h"

/// The parts of a text file whose lines are counted on threads of their own and the counts
/// then added in file order. Every cut lies at the start of a line (after CR LF, LF or a CR
/// not followed by LF), so each part holds whole lines and the parts' lines are the file's.
/// A Ctrl-Z ends the lines of the whole file: where a part meets one, the parts after it
/// hold none of them (ReadToItsEnd).
class LineParts {
 public:
  static constexpr int kMaxParts = 8;
  /// A part smaller than this is not worth a thread.
  static constexpr std::uint64_t kMinimumPartBytes = 2 << 20;
  LineParts() = default;
  LineParts(const LineParts&) = delete;
  LineParts& operator=(const LineParts&) = delete;

  /// Cuts the file that first has open and not yet read into at most parts parts of at least
  /// minimumBytes each: first reads the first part, each other part a descriptor of its own
  /// on the same file (name is the file that their read errors name). Returns the number of parts,
  /// 1 when the file is not cut (too small, a Ctrl-Z before a cut, no second descriptor).
  int Cut(LineReader* first, const std::string& name, int parts, std::uint64_t minimumBytes);
  int count() const { return count_; }
  /// The reader of part i; for i = 0 the first reader itself.
  LineReader& Part(int i) { return i == 0 ? *first_ : others_[i - 1]; }
  const LineReader& Part(int i) const { return i == 0 ? *first_ : others_[i - 1]; }
  /// Whether part i was read to its end, not stopped by a Ctrl-Z before it.
  bool ReadToItsEnd(int i) const;
  /// Opens reader on part i anew, from its start; false when no descriptor can be had.
  bool Reopen(int i, LineReader* reader) const;
  const std::string& name() const { return name_; }
  /// Offset in the file of part i's first byte.
  std::uint64_t Start(int i) const { return starts_[i]; }

 private:
  /// A descriptor of the first reader's file of its own, at offset; -1 when there is none.
  int OwnDescriptor(std::uint64_t offset) const;

  LineReader* first_ = nullptr;
  LineReader others_[kMaxParts - 1];
  std::uint64_t starts_[kMaxParts + 1] = {};  ///< part i is [starts_[i], starts_[i + 1])
  int count_ = 1;
  std::string name_;
};

/// Into how many parts a file whose lines are counted is cut, at most, where the run may
/// use processors processors, and the caller does other work meanwhile (a pass over another
/// file) or waits for the parts.
enum class Caller { kWorksBeside, kWaits };
int LinePartsFor(int processors, Caller caller);
