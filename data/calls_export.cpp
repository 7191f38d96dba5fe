// The records of the report's pricing pass as CSV: a row per record, per system or per date.
#include "data/calls_export.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "config/settings_file.h"
#include "core/dospath.h"
#include "core/file_errors.h"
#include "core/files.h"
#include "core/processors.h"
#include "core/program_messages.h"
#include "data/decimal_text.h"
#include "data/rates_csv.h"
#include "mailer/history.h"
#include "run/halt_reason.h"
#include "run/run_state.h"
#include "screen/colours.h"

namespace {

constexpr std::string_view kCallsHeader =
    "date,time,address,system,seconds,period,rate,charge,sent,received,missing,call\r\n";
constexpr std::string_view kSystemsHeader =
    "address,system,calls,minutes,charge,missing,start_units,total\r\n";
constexpr std::string_view kDaysHeader =
    "date,calls,day_seconds,night_seconds,day_charge,night_charge,sent,received,start_units,"
    "total\r\n";
// The rows of a block stay in the processor's cache until they are written.
constexpr std::size_t kFlushSize = 128 * 1024;
// The remembered texts: a table has few rates, a history many charges (tens of thousands in
// a year of calls), so that a charge's slot is often taken by another.
constexpr int kRateSlotBits = 8;
constexpr int kChargeSlotBits = 14;
/// Those of the writers of the pass in parts, one for each worker.
constexpr int kPartChargeSlotBits = 12;
constexpr std::size_t kFirstAddressSlots = 1024;
constexpr std::size_t kReservedSystems = 8192;
constexpr int kMinuteDecimals = 2;

/// The digits of value, with leading zeros up to width, written at at; returns their end.
char* AppendPadded(unsigned value, int width, char* at) {
  if (width == 2 && value < 100) {
    *at++ = static_cast<char>('0' + value / 10);
    *at++ = static_cast<char>('0' + value % 10);
    return at;
  }
  char digits[8];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  for (auto length = result.ptr - digits; length < width; ++length) *at++ = '0';
  return std::copy(digits, result.ptr, at);
}

/// 1998-03-05 written at at; returns its end.
char* WriteDateText(unsigned year, unsigned month, unsigned day, char* at) {
  at = AppendPadded(year, 4, at);
  *at++ = '-';
  at = AppendPadded(month, 2, at);
  *at++ = '-';
  return AppendPadded(day, 2, at);
}

/// 1998-03-05.
std::string DateField(const Date& date) {
  char text[24];
  return std::string(text, WriteDateText(date.year, date.month, date.day, text));
}

Date DateOf(const HistoryRecord& r) { return Date{r.day, r.month, r.year}; }

/// --calls: each record's row as the pass prices it, written into one buffer and from there
/// in large blocks.
class CallRows : public PassObserver {
 public:
  /// offset: the bytes written to out before the rows.
  CallRows(const ExportPeriod& period, CsvStyle style, std::FILE* out, std::size_t offset)
      : period_(period), rows_(style), out_(out), offset_(offset) {
    buffer_.resize(kFlushSize + CallRowWriter::kLongestRow);
  }
  void Priced(const PricedCall& call) override {
    if (!period_.Contains(*call.record)) return;
    char* const end = rows_.Write(call, buffer_.data() + used_);
    used_ = static_cast<std::size_t>(end - buffer_.data());
    if (used_ >= kFlushSize) WriteBlock();
  }
  /// Writes what is left.
  void Flush() {
    WriteExportBlock(std::string_view(buffer_.data(), used_), out_);
    offset_ += used_;
    used_ = 0;
  }

 private:
  static constexpr std::size_t kPageSize = 4096;

  /// Writes the rows up to the last page boundary of the output within them and keeps the
  /// rest: the file's pages are then written whole, each by one write.
  void WriteBlock() {
    const std::size_t size = used_ - (offset_ + used_) % kPageSize;
    WriteExportBlock(std::string_view(buffer_.data(), size), out_);
    offset_ += size;
    used_ -= size;
    std::memmove(buffer_.data(), buffer_.data() + size, used_);
  }

  const ExportPeriod& period_;
  CallRowWriter rows_;
  std::FILE* out_;
  std::vector<char> buffer_;
  std::size_t used_ = 0;
  std::size_t offset_ = 0;  ///< the bytes out holds before the buffer's
};

/// A CallRowWriter for a worker of the pass in parts.
class WorkerRows : public PartRowWriter {
 public:
  explicit WorkerRows(CsvStyle style) : rows_(style, kPartChargeSlotBits) {}
  char* Write(const PricedCall& call, char* at) override { return rows_.Write(call, at); }
  void Prefetch(const NodeNumbers& node) override { rows_.Prefetch(node); }

 private:
  CallRowWriter rows_;
};

/// --calls from the pass in parts: the workers write the rows of their parts, and the parts'
/// texts are written as they stand, in file order. The rows the workers leave (the calls
/// before a part's first call found, whose rates the parts before give, and those a text
/// had no room for) are made here and written in their places.
class CallParts : public PartSink, public PartRows {
 public:
  /// Records of a part: its rows fit in about a hundred KB.
  static constexpr std::int64_t kPartRecords = 1024;
  /// Workers at most: each keeps texts of its own and two parts with their rows, and the
  /// rows are written on the calling thread no faster with more.
  static constexpr int kMostWorkers = 3;
  /// Processors the run must be able to use: with one worker, which prices and makes every row
  /// beside the thread that writes them, the run is slower than on one thread.
  static constexpr int kLeastProcessors = 3;

  /// offset: the bytes written to the descriptor before the rows.
  CallParts(CsvStyle style, int fd, std::size_t offset) : style_(style), fd_(fd), offset_(offset) {
    longestRow = CallRowWriter::kLongestRow;
    // The rows of a part are about 80 characters each; a part of longer ones leaves the rest
    // to the calling thread.
    textRoom = static_cast<std::size_t>(kPartRecords) * 96 + longestRow;
    buffer_.resize(kBlock + CallRowWriter::kLongestRow);
    struct stat info {};
    blocks_ = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  }
  std::unique_ptr<PartRowWriter> NewWriter() override {
    return std::make_unique<WorkerRows>(style_);
  }
  void Take(const PartCalls& part) override {
    MakeRows(part, 0, std::min(part.rowsFrom, part.rowsTo));
    if (part.textSize > 0) WriteText(part.text, part.textSize);
    MakeRows(part, std::max(part.rowsFrom, part.rowsTo), part.records);
  }
  /// Writes what is left; returns the errno of the first write that failed, or 0.
  int Finish() {
    WriteAll(buffer_.data(), used_, nullptr, 0);
    used_ = 0;
    return error_;
  }

 private:
  void MakeRows(const PartCalls& part, std::int64_t from, std::int64_t to) {
    for (std::int64_t i = from; i < to; ++i) {
      const std::uint8_t flags = part.flags[i];
      if ((flags & kPartCounted) == 0 || (flags & kPartInPeriod) == 0) continue;
      DecodeHistoryRecord(part.bytes + i * kHistoryRecordSize, &whole_);
      PricedCall call;
      call.record = &whole_;
      call.isCall = (flags & kPartIsCall) != 0;
      call.missing = (flags & kPartMissing) != 0;
      call.added.dayCall = (flags & kPartDayCall) != 0;
      call.added.seconds = part.seconds[i];
      call.added.rate = part.rate[i];
      call.added.charge = part.charge[i];
      // Made at the first row: most histories leave none to this thread.
      if (!rows_) rows_.emplace(style_, kChargeSlotBits);
      used_ = static_cast<std::size_t>(rows_->Write(call, buffer_.data() + used_) - buffer_.data());
      if (used_ >= kBlock) WriteText(nullptr, 0);
    }
  }
  /// Writes the buffer and then text up to the last block boundary of the output within
  /// them, in one call, and keeps the rest in the buffer: the output is written in whole
  /// blocks at their own offsets, which a file takes in large pieces of its cache (writes of
  /// a part's text as it stands, some 80 KB, were slower).
  void WriteText(const char* text, std::size_t size) {
    std::size_t total = used_ + size;
    if (!blocks_ && size > 0) {
      // A pipe or a device: the text is written as it stands.
      WriteAll(buffer_.data(), used_, text, size);
      offset_ += total;
      used_ = 0;
      return;
    }
    // The bytes up to the last block boundary of the output within the buffer and the text.
    const auto cutOf = [this](std::size_t bytes) {
      const std::size_t end = offset_ + bytes;
      const std::size_t boundary = end - end % kBlock;
      return boundary > offset_ ? boundary - offset_ : 0;
    };
    std::size_t cut = cutOf(total);
    if (cut <= used_) {
      // No boundary past the buffer: the text joins it, and a full buffer is cut below.
      if (total > buffer_.size()) {
        WriteAll(buffer_.data(), used_, text, size);
        offset_ += total;
        used_ = 0;
        return;
      }
      if (size > 0) std::memcpy(buffer_.data() + used_, text, size);
      used_ = total;
      if (used_ < kBlock) return;
      size = 0;
      cut = cutOf(total);
    }
    if (cut >= used_) {
      WriteAll(buffer_.data(), used_, text, cut - used_);
      const std::size_t rest = total - cut;
      if (rest > 0) std::memcpy(buffer_.data(), text + (size - rest), rest);
      used_ = rest;
    } else {
      WriteAll(buffer_.data(), cut, nullptr, 0);
      std::memmove(buffer_.data(), buffer_.data() + cut, used_ - cut);
      used_ -= cut;
    }
    offset_ += cut;
  }
  /// Writes a and then b on to the first failure, which the run reports once the pass is
  /// done.
  void WriteAll(const char* a, std::size_t aSize, const char* b, std::size_t bSize) {
    iovec parts[2] = {{const_cast<char*>(a), aSize}, {const_cast<char*>(b), bSize}};
    iovec* at = aSize > 0 ? parts : parts + 1;
    int count = aSize > 0 ? 2 : 1;
    while (count > 0 && at->iov_len > 0 && error_ == 0) {
      const ssize_t written = ::writev(fd_, at, count);
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) {
        error_ = written < 0 ? errno : EIO;
        break;
      }
      auto left = static_cast<std::size_t>(written);
      while (count > 0 && left >= at->iov_len) {
        left -= at->iov_len;
        ++at;
        --count;
      }
      if (count > 0) {
        at->iov_base = static_cast<char*>(at->iov_base) + left;
        at->iov_len -= left;
      }
    }
  }

  static constexpr std::size_t kBlock = 128 * 1024;  ///< a power of two

  CsvStyle style_;
  std::optional<CallRowWriter> rows_;
  int fd_;
  HistoryRecord whole_;
  std::size_t offset_;        ///< the bytes written to the descriptor
  std::vector<char> buffer_;  ///< rows made here, and what is left of a text after a cut
  std::size_t used_ = 0;
  bool blocks_ = false;  ///< the output is a file: written in whole blocks
  int error_ = 0;
};

void AppendSystemRow(const SystemTotals::Total& total, const HistoryRecord& first,
                     double startUnitCost, CsvStyle style, std::string* out) {
  const double startUnits = static_cast<double>(total.calls) * startUnitCost;
  CsvLine(out, style)
      .Word(NodeKey(first))
      .Text(first.systemName.View())
      .Int(total.calls)
      .Fixed(static_cast<double>(total.seconds) / 60.0, kMinuteDecimals)
      .Charge(total.charge)
      .Word(total.missing ? "yes" : "no")
      .Charge(startUnits)
      .Charge(total.charge + startUnits)
      .End();
}

/// --days: the records summed per date, told of them one by one or a part at a time.
class DayTotals : public PassObserver, public PartSink {
 public:
  struct Total {
    Date date;
    std::int64_t calls = 0;
    DayNightSums<std::int64_t> sums;
    std::int64_t sent = 0;
    std::int64_t received = 0;
  };

  explicit DayTotals(const ExportPeriod& period) : period_(period) {}

  void Priced(const PricedCall& call) override {
    const HistoryRecord& r = *call.record;
    if (!period_.Contains(r)) return;
    // The calls of a day follow each other: the date's total is looked up again only when
    // the date changes.
    const std::uint64_t order = DateOrder(DateOf(r));
    if (last_ == nullptr || order != lastOrder_) {
      auto [at, added] = totals_.try_emplace(order);
      if (added) at->second.date = DateOf(r);
      last_ = &at->second;
      lastOrder_ = order;
    }
    Total& total = *last_;
    total.calls += call.isCall ? 1 : 0;
    total.sums.Add(call.added);
    total.sent += r.sentBytes;
    total.received += r.receivedBytes;
  }

  void Take(const PartCalls& part) override {
    // The date's sums are kept in values of the loop while its calls follow one another,
    // the charges added in record order as ever: through the total, every sum would wait
    // for the store of the one before.
    Total* total = last_;
    Total sums;
    if (total != nullptr) sums = *total;
    for (std::int64_t i = 0; i < part.records; ++i) {
      const std::uint8_t flags = part.flags[i];
      if ((flags & kPartNewDate) != 0 && (flags & kPartInPeriod) != 0) [[unlikely]] {
        HistoryRecord r;
        DecodeHistoryNumbers(part.bytes + i * kHistoryRecordSize, &r);
        const std::uint64_t order = DateOrder(DateOf(r));
        if (total == nullptr || order != lastOrder_) {
          if (total != nullptr) *total = sums;
          auto [at, added] = totals_.try_emplace(order);
          if (added) at->second.date = DateOf(r);
          total = &at->second;
          sums = *total;
          lastOrder_ = order;
        }
      }
      if ((flags & kPartInPeriod) == 0) continue;
      // Added without a branch on the call's class, which follows the hour and is no
      // pattern a processor can guess: the class's mask keeps the charge's bits for its sum
      // and gives +0 to the other, and adding +0 leaves a sum as it is (a sum that starts
      // at +0 is never -0). A choice written as such the compiler turns into a branch.
      const std::uint64_t day = 0 - static_cast<std::uint64_t>((flags & kPartDayCall) != 0);
      const auto charge = std::bit_cast<std::uint64_t>(part.charge[i]);
      const std::uint64_t seconds = part.seconds[i];
      sums.calls += (flags & kPartIsCall) != 0 ? 1 : 0;
      sums.sums.daySeconds += static_cast<std::int64_t>(seconds & day);
      sums.sums.nightSeconds += static_cast<std::int64_t>(seconds & ~day);
      sums.sums.dayCharge += std::bit_cast<double>(charge & day);
      sums.sums.nightCharge += std::bit_cast<double>(charge & ~day);
      sums.sent += part.sent[i];
      sums.received += part.received[i];
    }
    if (total != nullptr) *total = sums;
    last_ = total;
  }

  void AppendRows(double startUnitCost, CsvStyle style, std::string* out) const {
    for (const auto& [order, t] : totals_) {
      const double startUnits = static_cast<double>(t.calls) * startUnitCost;
      CsvLine(out, style)
          .Word(DateField(t.date))
          .Int(t.calls)
          .Int(t.sums.daySeconds)
          .Int(t.sums.nightSeconds)
          .Charge(t.sums.dayCharge)
          .Charge(t.sums.nightCharge)
          .Int(t.sent)
          .Int(t.received)
          .Charge(startUnits)
          .Charge(t.sums.dayCharge + t.sums.nightCharge + startUnits)
          .End();
    }
  }

 private:
  const ExportPeriod& period_;
  std::map<std::uint64_t, Total> totals_;  // in date order
  Total* last_ = nullptr;                  // the total of lastOrder_
  std::uint64_t lastOrder_ = 0;
};

/// --systems from a pass in parts: the totals of the systems the table holds sit by the
/// position of their rates in the frozen index, those of the others are found through an
/// AddressIndex; ranked as SystemTotals ranks.
class SystemSums : public PartSink {
 public:
  void Take(const PartCalls& part) override {
    if (bySlot_.size() < part.systemSlots) bySlot_.resize(part.systemSlots, -1);
    for (std::int64_t i = 0; i < part.records; ++i) {
      const std::uint8_t flags = part.flags[i];
      if ((flags & kPartInPeriod) == 0) continue;
      const std::int32_t slot = part.system[i];
      std::int32_t at = slot >= 0 ? bySlot_[static_cast<std::size_t>(slot)] : -1;
      if (at < 0) [[unlikely]] {
        at = Found(part.bytes + i * kHistoryRecordSize, slot);
      }
      SystemTotals::Total& total = totals_[static_cast<std::size_t>(at)];
      total.calls += (flags & kPartIsCall) != 0 ? 1 : 0;
      total.seconds += part.seconds[i];
      total.charge += part.charge[i];
      total.missing = total.missing || (flags & kPartMissing) != 0;
    }
  }

  void AppendRows(double startUnitCost, CsvStyle style, std::string* out) const {
    std::vector<const SystemTotals::Total*> ranked;
    ranked.reserve(totals_.size());
    for (const SystemTotals::Total& total : totals_) ranked.push_back(&total);
    std::sort(ranked.begin(), ranked.end(),
              [](const SystemTotals::Total* a, const SystemTotals::Total* b) {
                return a->charge != b->charge ? a->charge > b->charge : a->key < b->key;
              });
    for (const SystemTotals::Total* total : ranked) {
      AppendSystemRow(*total, firsts_[total->first], startUnitCost, style, out);
    }
  }

 private:
  /// The position of the record's system, a new total for its first record.
  std::int32_t Found(const std::uint8_t* bytes, std::int32_t slot) {
    HistoryRecord r;
    DecodeHistoryNumbers(bytes, &r);
    const std::uint64_t key = PackedNodeNumbers(NodeNumbersOf(r));
    std::int32_t at = -1;
    if (slot < 0) {
      bool added = false;
      const std::size_t position = others_.Find(key, &added);
      if (!added) return otherTotals_[position];
      at = static_cast<std::int32_t>(totals_.size());
      otherTotals_.push_back(at);
    } else {
      at = static_cast<std::int32_t>(totals_.size());
      bySlot_[static_cast<std::size_t>(slot)] = at;
    }
    totals_.push_back({key, 0, 0, 0, false, firsts_.size()});
    DecodeHistoryRecord(bytes, &firsts_.emplace_back());
    return at;
  }

  std::vector<std::int32_t> bySlot_;  ///< by slot of the frozen index: the total's position
  AddressIndex others_;
  std::vector<std::int32_t> otherTotals_;  ///< by position in others_
  std::vector<SystemTotals::Total> totals_;
  std::vector<HistoryRecord> firsts_;
};

/// Why a file the export reads cannot be read whole as records of recordSize bytes; empty
/// when it can. An empty file is refused unless emptyIsWhole.
std::string RecordFileProblem(std::string_view dosName, std::size_t recordSize, bool emptyIsWhole) {
  const std::string path = ResolvePath(dosName);
  int fd = -1;
  if (OpenRegularFile(path, O_RDONLY, &fd) != 0) return FileProblem(dosName);
  struct stat info {};
  const bool statted = fstat(fd, &info) == 0;
  ::close(fd);
  if (!statted) return FileProblem(dosName);
  const auto size = static_cast<long long>(info.st_size);
  if ((size == 0 && !emptyIsWhole) || size % static_cast<long long>(recordSize) != 0) {
    return ShownPath(dosName) + ": " + RecordCountReason(size, recordSize);
  }
  return "";
}

/// Tells the observer of every record as this table prices it instead of DIALFEE.SET.
class PricedUnder : public PassObserver {
 public:
  PricedUnder(HeldTableBilling* billing, PassObserver* next) : billing_(billing), next_(next) {}
  void Priced(const PricedCall& call) override { next_->Priced(billing_->PriceAgain(call)); }

 private:
  HeldTableBilling* billing_;
  PassObserver* next_;
};

}  // namespace

SystemTotals::SystemTotals(const ExportPeriod& period) : period_(period) {}

std::size_t SystemTotals::Add(const PricedCall& call) {
  if (!period_.Contains(*call.record)) return kNotCounted;
  const std::uint64_t key = PackedNodeNumbers(NodeNumbersOf(*call.record));
  bool added = false;
  const std::size_t at = index_.Find(key, &added);
  if (added) {
    totals_.push_back({key, 0, 0, 0, false, firsts_.size()});
    firsts_.push_back(*call.record);
  }
  Total& total = totals_[at];
  total.calls += call.isCall ? 1 : 0;
  total.seconds += call.added.seconds;
  total.charge += call.added.charge;
  total.missing = total.missing || call.missing;
  return at;
}

std::vector<const SystemTotals::Total*> SystemTotals::Ranked() const {
  std::vector<const Total*> ranked;
  ranked.reserve(totals_.size());
  for (const Total& total : totals_) ranked.push_back(&total);
  std::sort(ranked.begin(), ranked.end(), [](const Total* a, const Total* b) {
    return a->charge != b->charge ? a->charge > b->charge : a->key < b->key;
  });
  return ranked;
}

std::string OpenExportInputs(HistoryReader* reader, bool readAhead) {
  if (!FileExists(kConfigFileName)) return FileProblem(kConfigFileName);
  if (SettingsFileIsTooOld()) {
    return ShownPath(kConfigFileName) + ": older than version 0.105; run dialfee to configure";
  }
  LoadSettings();
  // A missing table would be created by the lookup; a missing history is the report's
  // halt. Neither is done here: the export reads and never writes. What would end the pass
  // (a file that cannot be opened, a torn record) is found here, before the first byte.
  if (!FileExists(HistoryFileName())) return FileProblem(HistoryFileName());
  if (!FileExists(kCostTableFileName)) {
    return FileProblem(kCostTableFileName) + " (Calculate makes it)";
  }
  std::string problem = RecordFileProblem(HistoryFileName(), kHistoryRecordSize, false);
  if (problem.empty()) problem = RecordFileProblem(kCostTableFileName, kCostRecordSize, true);
  if (!problem.empty()) return problem;
  reader->OpenForPass(HistoryFilePath(), readAhead);
  return "";
}

void PriceForExport(HistoryReader* reader, PassObserver* observer) {
  ProgressBar bar(2, 2, kBlue, kBlack);  // drawn into the screen's buffer, which is never shown
  // The report's pass over the calls; the log is not read, so no log counts join it.
  PriceCalls(reader, RateSource::kCarryOver, RecordFilter{}, &bar, observer);
}

bool PriceExportInParts(HistoryReader* reader, const PartPass& pass, PartSink* sink) {
  if (pass.workers == 0) return false;
  ProgressBar bar(2, 2, kBlue, kBlack);  // as PriceForExport's
  PricedCalls priced;
  return PriceCallsInParts(reader, RecordFilter{}, &bar, pass, sink, &priced);
}

bool ExportPeriod::Contains(const HistoryRecord& record) const {
  if (!hasFrom && !hasTo) return true;
  const std::uint64_t date = DateOrder(DateOf(record));
  return (!hasFrom || date >= DateOrder(from)) && (!hasTo || date <= DateOrder(to));
}

std::string_view ExportHeader(ExportKind kind) {
  switch (kind) {
    case ExportKind::kCalls:
      return kCallsHeader;
    case ExportKind::kSystems:
      return kSystemsHeader;
    case ExportKind::kDays:
      return kDaysHeader;
  }
  return kCallsHeader;
}

AddressIndex::AddressIndex() : slots_(kFirstAddressSlots, -1) {}

namespace {

/// The slot where a search for key starts among slots (a power of two).
std::size_t SlotOf(std::uint64_t key, std::size_t slots) {
  return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15u) >> 32) & (slots - 1);
}

}  // namespace

std::size_t AddressIndex::Find(std::uint64_t key, bool* added) {
  const std::size_t mask = slots_.size() - 1;
  std::size_t at = SlotOf(key, slots_.size());
  while (slots_[at] >= 0) {
    const auto position = static_cast<std::size_t>(slots_[at]);
    if (keys_[position] == key) {
      *added = false;
      return position;
    }
    at = (at + 1) & mask;
  }
  *added = true;
  const std::size_t position = keys_.size();
  slots_[at] = static_cast<std::int32_t>(position);
  keys_.push_back(key);
  if (2 * keys_.size() > slots_.size()) Grow();
  return position;
}

std::size_t AddressIndex::Position(std::uint64_t key) const {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t at = SlotOf(key, slots_.size()); slots_[at] >= 0; at = (at + 1) & mask) {
    const auto position = static_cast<std::size_t>(slots_[at]);
    if (keys_[position] == key) return position;
  }
  return keys_.size();
}

void AddressIndex::Grow() {
  std::vector<std::int32_t> slots(2 * slots_.size(), -1);
  for (std::size_t i = 0; i < keys_.size(); ++i) {
    std::size_t at = SlotOf(keys_[i], slots.size());
    while (slots[at] >= 0) at = (at + 1) & (slots.size() - 1);
    slots[at] = static_cast<std::int32_t>(i);
  }
  slots_.swap(slots);
}

CallRowWriter::CallRowWriter(CsvStyle style, int chargeSlotBits)
    : style_(style),
      separator_(CsvSeparator(style)),
      slots_(kFirstAddressSlots),
      rates_(std::size_t{1} << kRateSlotBits),
      charges_(std::size_t{1} << (chargeSlotBits > 0 ? chargeSlotBits : kChargeSlotBits)),
      chargeShift_(64 - (chargeSlotBits > 0 ? chargeSlotBits : kChargeSlotBits)) {
  const auto set = [this](WordText* word, std::string_view first, std::string_view second) {
    std::string text(first);
    text.push_back(separator_);
    text += second;
    word->length = static_cast<std::uint8_t>(text.size());
    std::memcpy(word->text, text.data(), text.size());
  };
  set(&periods_[0], "night", "");
  set(&periods_[1], "day", "");
  set(&ends_[0], "no", "no\r\n");
  set(&ends_[1], "no", "yes\r\n");
  set(&ends_[2], "yes", "no\r\n");
  set(&ends_[3], "yes", "yes\r\n");
  // Room for the systems of a large history from the start: a vector grown in steps leaves
  // the blocks it had in the heap, which the writers of the pass in parts, each on a thread
  // of its own, would keep as memory in use. Pages never written take none.
  systems_.reserve(kReservedSystems);
}

const CallRowWriter::SystemText& CallRowWriter::SystemOf(const HistoryRecord& r) {
  const std::uint64_t key = PackedNodeNumbers(NodeNumbersOf(r));
  const std::size_t mask = slots_.size() - 1;
  std::size_t at = SlotOf(key, slots_.size());
  SystemText* system = nullptr;
  for (;; at = (at + 1) & mask) {
    const SystemSlot& slot = slots_[at];
    if (slot.system < 0) {
      system = &AddSystem(key, at);
      break;
    }
    if (slot.key == key) {
      system = &systems_[static_cast<std::size_t>(slot.system)];
      break;
    }
  }
  // Compared straight from the record: a copy first would be read back before it is stored.
  static_assert(decltype(r.systemName)::kCapacity == sizeof system->name);
  if (system->nameLength != r.systemName.size() ||
      std::memcmp(system->name, r.systemName.View().data(), sizeof system->name) != 0)
      [[unlikely]] {
    Rename(system, r);
  }
  return *system;
}

CallRowWriter::SystemText& CallRowWriter::AddSystem(std::uint64_t key, std::size_t slot) {
  slots_[slot] = {key, static_cast<std::int32_t>(systems_.size())};
  systems_.emplace_back().key = key;
  if (2 * systems_.size() > slots_.size()) {
    std::vector<SystemSlot> slots(2 * slots_.size());
    for (std::size_t i = 0; i < systems_.size(); ++i) {
      std::size_t at = SlotOf(systems_[i].key, slots.size());
      while (slots[at].system >= 0) at = (at + 1) & (slots.size() - 1);
      slots[at] = {systems_[i].key, static_cast<std::int32_t>(i)};
    }
    slots_.swap(slots);
  }
  return systems_.back();
}

void CallRowWriter::Rename(SystemText* system, const HistoryRecord& r) {
  // A system's records may name it differently: the text follows the record's name. The
  // characters past a name's length are no part of it.
  const std::string_view shown = r.systemName.View();
  const bool same = system->nameLength == shown.size() &&
                    std::memcmp(system->name, shown.data(), shown.size()) == 0;
  system->nameLength = static_cast<std::uint8_t>(shown.size());
  std::memcpy(system->name, shown.data(), sizeof system->name);
  if (same) return;
  std::string text = NodeKey(r);
  text.push_back(separator_);
  AppendCsvText(shown, &text, separator_);
  text.push_back(separator_);
  system->length = static_cast<std::uint8_t>(text.size());
  std::memcpy(system->text, text.data(), text.size());
}

char* CallRowWriter::WriteNumber(Number kind, double value, char* at) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  const bool rate = kind == Number::kRate;
  NumberText& slot =
      (rate ? rates_
            : charges_)[(bits * 0x9E3779B97F4A7C15u) >> (rate ? 64 - kRateSlotBits : chargeShift_)];
  if (slot.length > 0 && slot.bits == bits) [[likely]] {
    std::memcpy(at, slot.text, kNumberRoom);
    return at + slot.length;
  }
  return WriteNewNumber(kind, value, &slot, at);
}

char* CallRowWriter::WriteNewNumber(Number kind, double value, NumberText* slot, char* at) {
  char* end = at;
  if (kind == Number::kRate) {
    std::string text;
    AppendRateText(value, &text);
    end = std::copy(text.begin(), text.end(), at);
  } else {
    end = WriteChargeText(value, at);
  }
  if (style_ == CsvStyle::kDecimalComma) std::replace(at, end, '.', ',');
  const auto length = static_cast<std::size_t>(end - at);
  if (length <= kNumberRoom) {
    std::memcpy(&slot->bits, &value, sizeof slot->bits);
    slot->length = static_cast<std::uint8_t>(length);
    std::copy(at, end, slot->text);
  }
  return end;
}

char* CallRowWriter::Write(const PricedCall& call, char* at) {
  const HistoryRecord& r = *call.record;
  // In a local: what is written through at might otherwise be the member.
  const char separator = separator_;
  const std::uint64_t date = (std::uint64_t{r.year} << 32) | (std::uint64_t{r.month} << 16) | r.day;
  if (date != lastDate_) [[unlikely]] {
    char* end = WriteDateText(r.year, r.month, r.day, dateText_);
    *end++ = separator;
    dateLength_ = static_cast<std::size_t>(end - dateText_);
    lastDate_ = date;
  }
  std::memcpy(at, dateText_, sizeof dateText_);
  at += dateLength_;
  if (r.hour < 100 && r.minute < 100) [[likely]] {
    at = decimal_text::WritePair(r.hour, at);
    *at++ = ':';
    at = decimal_text::WritePair(r.minute, at);
  } else {
    at = AppendPadded(r.hour, 2, at);
    *at++ = ':';
    at = AppendPadded(r.minute, 2, at);
  }
  *at++ = separator;
  const SystemText& system = SystemOf(r);
  // Most texts are short: their first part is copied, the rest only when there is more.
  constexpr std::size_t kShortSystem = 48;
  std::memcpy(at, system.text, kShortSystem);
  if (system.length > kShortSystem) [[unlikely]] {
    std::memcpy(at + kShortSystem, system.text + kShortSystem, kSystemRoom - kShortSystem);
  }
  at += system.length;
  at = WriteUnsignedText(call.added.seconds, at);
  *at++ = separator;
  const WordText& period = periods_[call.added.dayCall ? 1 : 0];
  std::memcpy(at, period.text, sizeof period.text);
  at += period.length;
  at = WriteNumber(Number::kRate, call.added.rate, at);
  *at++ = separator;
  at = WriteNumber(Number::kCharge, call.added.charge, at);
  *at++ = separator;
  at = WriteIntText(r.sentBytes, at);
  *at++ = separator;
  at = WriteIntText(r.receivedBytes, at);
  *at++ = separator;
  const WordText& end = ends_[(call.missing ? 2 : 0) + (call.isCall ? 1 : 0)];
  std::memcpy(at, end.text, sizeof end.text);
  return at + end.length;
}

void CallRowWriter::Prefetch(const NodeNumbers& node) const {
  const std::uint64_t key = PackedNodeNumbers(node);
  const SystemSlot& slot = slots_[SlotOf(key, slots_.size())];
  if (slot.system >= 0 && slot.key == key) {
    const char* const text =
        reinterpret_cast<const char*>(&systems_[static_cast<std::size_t>(slot.system)]);
    __builtin_prefetch(text);
    __builtin_prefetch(text + 64);
  }
}

void CallRowWriter::Append(const PricedCall& call, std::string* out) {
  char row[kLongestRow];
  out->append(row, Write(call, row));
}

int RunCallsExport(ExportKind kind, const ExportPeriod& period, std::FILE* out, CsvStyle style,
                   const std::string& tableFile) {
  HistoryReader reader;
  // --systems and --days under DIALFEE.SET's own rates are summed from a pass in parts where
  // the run may use more than one processor, and the rows of --calls are made by its
  // workers where it may use three or more and the output is a descriptor; the pass reads
  // the history itself.
  const int processors = UsableProcessors();
  const bool inParts =
      tableFile.empty() &&
      (kind != ExportKind::kCalls ? processors >= 2
                                  : processors >= CallParts::kLeastProcessors && fileno(out) >= 0);
  const std::string problem = OpenExportInputs(&reader, !inParts);
  if (!problem.empty()) {
    PrintExportLines({ProgramMessage(problem)});
    return 1;
  }
  PartPass pass;
  if (inParts) {
    pass = PartPassFor(reader.recordCount(), processors);
    pass.detail = kind == ExportKind::kSystems ? PartDetail::kSystems
                  : kind == ExportKind::kDays  ? PartDetail::kDays
                                               : PartDetail::kCalls;
    if (kind == ExportKind::kCalls && pass.workers > 0) {
      pass.partRecords = CallParts::kPartRecords;
      pass.workers = std::min(pass.workers, CallParts::kMostWorkers);
    }
    if (period.hasFrom) pass.periodFrom = DateOrder(period.from);
    if (period.hasTo) pass.periodTo = DateOrder(period.to);
  }
  std::vector<CostRecord> table;
  if (!tableFile.empty()) {
    std::vector<std::string> problems;
    if (!ReadTariffFile(tableFile, &table, &problems)) {
      PrintExportLines(problems);
      return 1;
    }
  }
  HeldTableBilling billing(table, TheSettings());
  const double startUnitCost = TheSettings().startUnitCost;

  std::string text(CsvStart(style));
  text += CsvHeader(ExportHeader(kind), style);
  const std::size_t headerSize = text.size();
  WriteExportText(&text, out);
  // Under --table the pass's records are priced again by the table and the rows summed from
  // those.
  const auto price = [&](PassObserver* observer) {
    PricedUnder under(&billing, observer);
    PriceForExport(&reader, tableFile.empty() ? observer : &under);
  };
  SystemSums sums;
  CallParts calls(style, out != nullptr ? fileno(out) : -1, headerSize);
  pass.rows = &calls;
  // The rows from the workers go straight to the descriptor, after the header.
  if (kind == ExportKind::kCalls && inParts && pass.workers > 0) WriteExportBlock("", out);
  if (kind == ExportKind::kCalls && PriceExportInParts(&reader, pass, &calls)) {
    if (const int error = calls.Finish(); error != 0) {
      UnexpectedFileError(kWriteError, "/dev/stdout", "cannot be written: " + ErrnoText(error));
    }
  } else if (kind == ExportKind::kCalls) {
    CallRows rows(period, style, out, headerSize);
    price(&rows);
    rows.Flush();
  } else if (kind == ExportKind::kSystems && PriceExportInParts(&reader, pass, &sums)) {
    sums.AppendRows(startUnitCost, style, &text);
  } else if (kind == ExportKind::kSystems) {
    SystemTotals totals(period);
    price(&totals);
    for (const SystemTotals::Total* total : totals.Ranked()) {
      AppendSystemRow(*total, totals.FirstOf(*total), startUnitCost, style, &text);
    }
  } else {
    DayTotals totals(period);
    if (!PriceExportInParts(&reader, pass, &totals)) price(&totals);
    totals.AppendRows(startUnitCost, style, &text);
  }
  WriteExportText(&text, out);
  reader.Close();
  FinishExport(out);
  return 0;
}
