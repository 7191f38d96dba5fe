// DIALFEE.SET, the tariff table: its 74-byte record, its creation with the header record,
// finding a system's rates and registering a system that is missing. How a call is billed
// with these rates is calc/billing.h.
#pragma once

#include <cstddef>
#include <cstdint>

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

/// The rates of the call's system: those of the first record whose nodeKey is the call's
/// NodeKey. A missing table is created first, with creator's header. False when the system
/// is not in the table (*rates is then unchanged).
bool FindRates(const HistoryRecord& record, TableCreator creator, Rates* rates);

/// Whether a registration asks for the rates.
enum class RatePrompt {
  kAsk,   ///< day rate offered as the table's last, night rate as half the day rate entered
  kNone,  ///< nothing asked: rates 0
};
/// Appends the call's system to the table (created first if missing) under the registration
/// window, and returns the rates as entered.
Rates RegisterSystem(const HistoryRecord& record, RatePrompt prompt);

/// Drops the in-memory index so that the next lookup reads the table again (the editor
/// calls it after rewriting the file; tests between cases).
void ForgetCostTableIndex();
