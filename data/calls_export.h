// dialfee --calls, --systems and --days: the records of the history as the report's pricing
// pass priced them, as CSV on standard output (data/csv.h), per call, per system or per
// date, optionally for a period only.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "calc/billing.h"
#include "calc/part_pass.h"
#include "data/csv.h"

enum class ExportKind {
  kCalls,    ///< one row per record: date, time, address, system, seconds, period, rate,
             ///< charge, sent, received, missing, call
  kSystems,  ///< one row per called system: address, system, calls, minutes, charge,
             ///< missing, start_units, total; the highest charge first
  kDays,     ///< one row per date: date, calls, day_seconds, night_seconds, day_charge,
             ///< night_charge, sent, received, start_units, total; in date order
};

/// The dates an export keeps, both days included; a bound not given keeps every date.
struct ExportPeriod {
  bool hasFrom = false;
  bool hasTo = false;
  Date from;
  Date to;
  bool Contains(const HistoryRecord& record) const;
};

/// The header line of an export, CR LF included.
std::string_view ExportHeader(ExportKind kind);
/// The exports' index of the systems: the position of each packed address
/// (PackedNodeNumbers) in the order the addresses came, by open addressing kept at most
/// half full.
class AddressIndex {
 public:
  AddressIndex();
  /// The position of key; a key not met before gets the next one, and *added is true.
  std::size_t Find(std::uint64_t key, bool* added);
  /// The position of a key met before; size() for one never met.
  std::size_t Position(std::uint64_t key) const;
  std::size_t size() const { return keys_.size(); }

 private:
  void Grow();
  std::vector<std::int32_t> slots_;  ///< positions, -1 for a free slot
  std::vector<std::uint64_t> keys_;  ///< by position
};

/// The rows of --calls, one per priced record. The texts that recur (a system's address and
/// name, the date, a rate, a charge) are formatted once and copied after that.
class CallRowWriter {
 public:
  /// The room a row needs: its characters and the few more that Write may touch after it.
  static constexpr std::size_t kLongestRow = 2048;

  /// The charges' texts are remembered in 2^chargeSlotBits slots (0: the default).
  explicit CallRowWriter(CsvStyle style = CsvStyle::kPoint, int chargeSlotBits = 0);

  /// Writes the row of one priced record, CR LF included, at at, which has room for
  /// kLongestRow characters; returns its end.
  char* Write(const PricedCall& call, char* at);
  /// The row appended to out.
  void Append(const PricedCall& call, std::string* out);
  /// Asks the processor for the texts of a system met before, for a row written soon.
  void Prefetch(const NodeNumbers& node) const;

 private:
  /// Texts are kept in blocks of fixed size and copied whole: a copy of a known size
  /// costs a few instructions, the characters after the text are written over later.
  static constexpr std::size_t kNumberRoom = 23;
  static constexpr std::size_t kSystemRoom = 128;  ///< an address, a quoted name of 30
                                                   ///< characters as UTF-8, two separators
  /// The text of a number, remembered by the bits of its value in one of a fixed number
  /// of slots (a value whose text is longer than a slot is written anew every time).
  struct NumberText {
    std::uint64_t bits = 0;
    std::uint8_t length = 0;  ///< 0: the slot is free
    char text[kNumberRoom];
  };
  /// "address,name," of a system under the name its last record gave it; a cache line
  /// holds what a row compares and the start of the text.
  struct alignas(64) SystemText {
    std::uint64_t key = 0;
    /// The name's characters as they lie in the record, those past its length too:
    /// compared whole with a record's.
    char name[30] = {};
    std::uint8_t nameLength = 0xFF;  ///< no record's: the text is made for the first one
    std::uint8_t length = 0;         ///< of text
    char text[kSystemRoom];
  };
  /// A system's place among systems_, found by its key by open addressing.
  struct SystemSlot {
    std::uint64_t key = 0;
    std::int32_t system = -1;  ///< -1: the slot is free
  };
  /// A fixed text of a row with its separators: the period, or missing and call.
  struct WordText {
    std::uint8_t length = 0;
    char text[15] = {};
  };
  enum class Number { kRate, kCharge };
  char* WriteNumber(Number kind, double value, char* at);
  /// A number whose text the slot does not hold: written, and kept there.
  char* WriteNewNumber(Number kind, double value, NumberText* slot, char* at);
  const SystemText& SystemOf(const HistoryRecord& r);
  /// The system of a key not met before.
  SystemText& AddSystem(std::uint64_t key, std::size_t slot);
  /// The system's text under the record's name.
  void Rename(SystemText* system, const HistoryRecord& r);

  CsvStyle style_;
  char separator_;
  std::vector<SystemSlot> slots_;    ///< a power of two of them, at most half taken
  std::vector<SystemText> systems_;  ///< in the order they came
  std::vector<NumberText> rates_;
  std::vector<NumberText> charges_;
  int chargeShift_;                             ///< 64 less the bits of a charge's slot
  std::uint64_t lastDate_ = ~std::uint64_t{0};  ///< year, month and day of dateText_
  char dateText_[24] = {};
  std::size_t dateLength_ = 0;
  WordText periods_[2];  ///< by dayCall
  WordText ends_[4];     ///< by missing and isCall, missing first
};

/// The records of a pass summed per called system, for --systems and --compare: the calls
/// of the period, their minutes and charges, and whether the table lacked the system. The
/// totals sit in the order the systems came, found through an AddressIndex.
class SystemTotals : public PassObserver {
 public:
  struct Total {
    std::uint64_t key = 0;  ///< PackedNodeNumbers of its address
    std::int64_t calls = 0;
    std::int64_t seconds = 0;
    double charge = 0;
    bool missing = false;
    std::size_t first = 0;  ///< the system's first record among firsts_ (FirstOf)
  };

  /// Add's result for a record outside the period.
  static constexpr std::size_t kNotCounted = ~std::size_t{0};

  explicit SystemTotals(const ExportPeriod& period);
  void Priced(const PricedCall& call) override { Add(call); }
  /// Sums a record of the period into its system's total; returns the total's position (the
  /// order the systems came, from 0), or kNotCounted for a record outside the period.
  std::size_t Add(const PricedCall& call);
  /// The position Add gave the total.
  std::size_t PositionOf(const Total& total) const {
    return static_cast<std::size_t>(&total - totals_.data());
  }
  /// Highest charge first; equal charges by address.
  std::vector<const Total*> Ranked() const;
  /// The system's first record of the period: its address and name.
  const HistoryRecord& FirstOf(const Total& total) const { return firsts_[total.first]; }

 private:
  const ExportPeriod& period_;
  AddressIndex index_;
  std::vector<Total> totals_;  // by position in index_
  std::vector<HistoryRecord> firsts_;
};

/// Reads DIALFEE.CFG as the NOSCREEN run does and opens the history for the pass, after
/// checking what would end the pass half-way: the history and DIALFEE.SET exist, can be
/// opened and hold whole records (the history at least one). Returns the reason for
/// standard error (without the program's name) when the export cannot run, else empty
/// with *reader open, read ahead unless readAhead is false. Creates and changes nothing.
std::string OpenExportInputs(HistoryReader* reader, bool readAhead = true);
/// The report's own pass over the open history, DIALFEE.SET's rates: systems missing from
/// the table are not asked for, their calls are priced with the rates of the call before.
/// The observer is told of every record.
void PriceForExport(HistoryReader* reader, PassObserver* observer);
/// PriceForExport on the workers of pass (PriceCallsInParts), the sink told of every part;
/// false, with nothing read, where the pass has no workers or cannot be shared out.
bool PriceExportInParts(HistoryReader* reader, const PartPass& pass, PartSink* sink);

/// Reads DIALFEE.CFG, OUTBOUND.HIS and DIALFEE.SET as the NOSCREEN run does and writes the
/// export to out, from the report's own pass (PriceForExport). The history's first record,
/// which the report prices but does not count as a call, has its row with call "no" (its
/// charge and minutes go to its system and its date, the calls columns count calls only),
/// so the rows add up to the report's day and night charge; start_units are the calls of a
/// row times DIALFEE.CFG's start-unit cost, and total adds them to the charge. The period
/// only chooses the rows: the pass prices every record as the report does. With tableFile
/// (--table) every record is priced again under that table (ReadTariffFile,
/// HeldTableBilling). Writes no file, changes nothing and needs no terminal or log. Returns
/// the exit status: 0, or 1 after lines on standard error, before anything is written to
/// out, when DIALFEE.CFG, the history, the table or tableFile is missing or cannot be read
/// whole, or the settings are too old to read. The style is that of the fields
/// (--decimal-comma).
int RunCallsExport(ExportKind kind, const ExportPeriod& period, std::FILE* out,
                   CsvStyle style = CsvStyle::kPoint, const std::string& tableFile = "");
