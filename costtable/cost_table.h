// DIALFEE.SET, the tariff table: its 74-byte record, its creation with the header record,
// and the two lookups of a call's rates (one registers missing systems, one lists them).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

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

/// Rates of the call in record; a system not in the table is registered first with a
/// window that asks for its rates (nothing is asked for the first record of the history,
/// which gets rates 0). The registering call is priced with the rates as entered.
void LookupOrRegister(const HistoryRecord& record, bool firstRecord, double* day, double* night);
/// Rates of the call in record when its system is in the table; otherwise *day and *night
/// stay as they are, the call is listed in the run state's unregisteredCalls (slots 1 to 49;
/// further calls are not listed) and costTableComplete becomes false.
void LookupForReport(const HistoryRecord& record, double* day, double* night);

/// The unregisteredCalls text of a call: "! " date-time "   " key " " systemName.
std::string UnregisteredCallText(const HistoryRecord& record);

/// Drops the in-memory index so that the next lookup reads the table again (the editor
/// calls it after rewriting the file; tests between cases).
void ForgetCostTableIndex();
