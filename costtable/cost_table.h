// DIALFEE.SET, the tariff table: its 74-byte record, its creation with the header record,
// finding a system's rates and registering a system that is missing. How a call is billed
// with these rates is calc/billing.h.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/counted.h"
#include "history/history_record.h"

constexpr std::size_t kCostRecordSize = 74;

struct CostRecord {
  Counted<30> systemName;
  Counted<30> nodeKey;
  double dayRate = 0;
  double nightRate = 0;
};

void DecodeCostRecord(const std::uint8_t* p, CostRecord* record);
/// Writes kCostRecordSize bytes; the rates as 6-byte reals.
void EncodeCostRecord(const CostRecord& record, std::uint8_t* p);

/// Which lookup creates a missing table; they write the header texts in swapped fields.
enum class TableCreator { kInteractive, kBatch };
/// The header record a creator writes: rates 0, the version and release date texts.
CostRecord CostTableHeader(TableCreator creator);

/// A system's cost per minute in day time and in night time.
struct Rates {
  double day = 0;
  double night = 0;
};

/// The index of the table in memory, which a pass is given to look its calls up in: open
/// addressing keyed by PackedNodeNumbers, at most a quarter full, so that a key is nearly
/// always in its slot or the next; one empty slot follows the last. Only cost_table.cpp
/// changes its fields.
struct RateIndex {
  struct Slot {
    std::uint64_t key = kNoKey;  ///< kNoKey: an empty slot
    Rates rates;
  };
  /// No key of a slot in use; a system that has this key (65535:65535/65535.65535) is
  /// looked up out of line.
  static constexpr std::uint64_t kNoKey = ~std::uint64_t{0};
  static constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15u;

  /// The rates of the call's system: those of the first record whose nodeKey is the call's
  /// NodeKey; nullptr when the system is not in the table. They stay valid until the next
  /// lookup or registration. A missing table is created first, with creator's header. The
  /// index is checked against the file when a check is due (CheckCostTableAtNextLookup)
  /// and otherwise at most once every 10 ms (the clock is read every few dozen lookups), so
  /// a change by another program is seen within about 10 ms. Inline: a pass looks up every
  /// record.
  const Rates* LookUp(const NodeNumbers& numbers, TableCreator creator) {
    const std::uint64_t key = PackedNodeNumbers(numbers);
    if (lookupsInLine <= 0 || key == kNoKey) return LookUpChecked(key, creator);
    --lookupsInLine;
    const auto home = static_cast<std::size_t>((key * kMultiplier) >> shift);
    // The slot and the next one, chosen without a branch: which of them holds a key is as
    // good as random.
    const Slot* slot = slots + home;
    const std::uint64_t differ = slot[0].key ^ key;
    const Slot* hit = slot + ((differ | (0 - differ)) >> 63);
    if (hit->key == key) return &hit->rates;
    for (std::size_t i = home;; i = (i + 1) & mask) {
      if (slots[i].key == key) return &slots[i].rates;
      if (slots[i].key == kNoKey) return nullptr;
    }
  }
  /// LookUp out of line: the check against the file, then the lookup.
  [[gnu::cold]] const Rates* LookUpChecked(std::uint64_t key, TableCreator creator);

  const Slot* slots = nullptr;
  std::size_t mask = 0;
  int shift = 63;
  /// Lookups answered from the index as it stands before the next one goes out of line,
  /// where the clock is read and the file checked when due; 0 sends the next one there.
  int lookupsInLine = 0;
};
/// The index of DIALFEE.SET, the one of the process.
RateIndex& TheRateIndex();

/// The index as it stands, for lookups from several threads at once during a pass that
/// changes nothing (no registration) and takes the table as it was at the pass's start.
struct FrozenRates {
  const RateIndex::Slot* slots = nullptr;
  std::size_t mask = 0;
  int shift = 63;
  const Rates* noKeyRates = nullptr;  ///< the rates of the one key that no slot holds

  /// Slots that a found system's position (Position) lies below.
  std::size_t slotCount() const { return slots == nullptr ? 0 : mask + 1; }
  /// As RateIndex::LookUp, without the check against the file.
  const Rates* LookUp(const NodeNumbers& numbers) const {
    const std::uint64_t key = PackedNodeNumbers(numbers);
    if (key == RateIndex::kNoKey) [[unlikely]] {
      return noKeyRates;
    }
    if (slots == nullptr) [[unlikely]] {
      return nullptr;
    }
    const auto home = static_cast<std::size_t>((key * RateIndex::kMultiplier) >> shift);
    const RateIndex::Slot* slot = slots + home;
    const std::uint64_t differ = slot[0].key ^ key;
    const RateIndex::Slot* hit = slot + ((differ | (0 - differ)) >> 63);
    if (hit->key == key) return &hit->rates;
    for (std::size_t i = home;; i = (i + 1) & mask) {
      if (slots[i].key == key) return &slots[i].rates;
      if (slots[i].key == RateIndex::kNoKey) return nullptr;
    }
  }
  /// The slot of rates that LookUp found; -1 for noKeyRates.
  std::int32_t Position(const Rates* rates) const {
    if (rates == noKeyRates) return -1;
    const auto* slot = reinterpret_cast<const RateIndex::Slot*>(
        reinterpret_cast<const char*>(rates) - offsetof(RateIndex::Slot, rates));
    return static_cast<std::int32_t>(slot - slots);
  }
};
/// The index checked against the file now, as the first lookup of a pass checks it, and
/// frozen: valid until the next lookup, registration or check through TheRateIndex(). False,
/// with nothing read or created, when there is no table: the first lookup of the pass on
/// one thread creates it.
bool FreezeRateIndex(TableCreator creator, FrozenRates* frozen);

/// The rates of a table held in memory, such as another tariff read from a file: found as
/// LookUpRates finds DIALFEE.SET's, by the first record whose nodeKey is a NodeKey's
/// canonical text (the header record too, if its key is one).
class HeldRates {
 public:
  explicit HeldRates(const std::vector<CostRecord>& records);
  /// nullptr when no record holds the system. Inline: a comparison looks up every record
  /// under every table.
  const Rates* Find(const NodeNumbers& numbers) const {
    const std::uint64_t key = PackedNodeNumbers(numbers);
    if (key == RateIndex::kNoKey) [[unlikely]] {
      return holdsNoKey_ ? &noKeyRates_ : nullptr;
    }
    for (auto i = static_cast<std::size_t>((key * RateIndex::kMultiplier) >> shift_);;
         i = (i + 1) & mask_) {
      const RateIndex::Slot& slot = slots_[i];
      if (slot.key == key) return &slot.rates;
      if (slot.key == RateIndex::kNoKey) return nullptr;
    }
  }

 private:
  /// Open addressing keyed as RateIndex is, at most half full (small enough to stay in the
  /// processor's cache for a table of a few thousand systems); never without a free slot.
  std::vector<RateIndex::Slot> slots_;
  std::size_t mask_ = 0;
  int shift_ = 63;
  bool holdsNoKey_ = false;  ///< a record holds the key RateIndex::kNoKey, kept apart
  Rates noKeyRates_;
};

/// Whether a registration asks for the rates.
enum class RatePrompt {
  kAsk,   ///< day rate offered as the table's last, night rate as half the day rate entered
  kNone,  ///< nothing asked: rates 0
};
/// Appends the call's system to the table (created first if missing) under the registration
/// window, and returns the rates as entered. The table is checked against the file before
/// the prompt and after the append. The append holds the table's lock (never the prompt):
/// under it the system is looked up again, and when another run registered it meanwhile
/// its stored rates are returned and nothing is appended; when another run held the lock
/// for kCostTableLockWaitMs nothing is appended, the entered rates are returned and a
/// closing line says so.
Rates RegisterSystem(const HistoryRecord& record, RatePrompt prompt);

/// A failed system call on a file of the table: ends the run with the DOS code of err
/// (fallback when it has none), naming path, what was done ("cannot be read") and why.
[[noreturn]] void CostTableFileError(int err, int fallback, const std::string& path,
                                     std::string_view failed);
/// Opens the table at path for reading (a regular file only, so a FIFO or device never holds
/// a run up) and checks that it holds whole records; *info is its status. Returns the
/// descriptor; a table that cannot be opened or read, or is not a whole number of records,
/// is an unexpected file error.
int OpenCostTableFile(const std::string& path, struct stat* info);

/// Makes the next lookup check the table against the file; a pass calls it before its first
/// lookup.
void CheckCostTableAtNextLookup();

/// Drops the in-memory index so that the next lookup reads the table again (the editor
/// calls it after rewriting the file; tests between cases).
void ForgetCostTableIndex();
/// Start-up state: no index in memory, and no record with a negative rate named yet (each is
/// named once in a run on standard error, at the first reading of the table that holds it).
void ResetCostTable();
