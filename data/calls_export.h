// dialfee --calls, --systems and --days: the records of the history as the report's pricing
// pass priced them, as CSV on standard output (data/csv.h), per call, per system or per
// date, optionally for a period only.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "calc/billing.h"
#include "data/csv.h"

enum class ExportKind {
  kCalls,    ///< one row per record: date, time, address, system, seconds, period, rate,
             ///< charge, sent, received, missing, call
  kSystems,  ///< one row per called system: address, system, calls, minutes, charge,
             ///< missing; the highest charge first
  kDays,     ///< one row per date: date, calls, day_seconds, night_seconds, day_charge,
             ///< night_charge, sent, received; in date order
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
/// The row of one priced record, CR LF included; rates remembers the texts of the rates.
void AppendCallRow(const PricedCall& call, RateTexts* rates, std::string* out,
                   CsvStyle style = CsvStyle::kPoint);

/// Reads DIALFEE.CFG, OUTBOUND.HIS and DIALFEE.SET as the NOSCREEN run does and writes the
/// export to out, from the report's own pass: systems missing from the table are not asked
/// for, and their calls are priced with the rates of the call before. The history's first
/// record, which the report prices but does not count as a call, has its row with call "no"
/// (its charge and minutes go to its system and its date, the calls columns count calls
/// only), so the rows add up to the report's day and night charge. The period only chooses
/// the rows: the pass prices every record as the report does. Writes no file, changes
/// nothing and needs no terminal or log. Returns the exit status: 0, or 1 after a line on
/// standard error when DIALFEE.CFG, the history or the table is missing or the settings are
/// too old to read. The style is that of the fields (--decimal-comma).
int RunCallsExport(ExportKind kind, const ExportPeriod& period, std::FILE* out,
                   CsvStyle style = CsvStyle::kPoint);

/// Writes text to out; a failed write ends the run as a write error.
void WriteExportText(std::string* text, std::FILE* out);
/// Flushes out at the end of an export; a failure ends the run as a write error.
void FinishExport(std::FILE* out);
