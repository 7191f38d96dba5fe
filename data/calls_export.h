// dialfee --calls, --systems and --days: the records of the history as the report's pricing
// pass priced them, as CSV on standard output (data/csv.h), per call, per system or per
// date, optionally for a period only.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "calc/billing.h"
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
/// The row of one priced record, CR LF included; rates remembers the texts of the rates.
void AppendCallRow(const PricedCall& call, RateTexts* rates, std::string* out,
                   CsvStyle style = CsvStyle::kPoint);

/// The records of a pass summed per called system, for --systems and --compare: the calls
/// of the period, their minutes and charges, and whether the table lacked the system.
class SystemTotals : public PassObserver {
 public:
  struct Total {
    std::uint64_t key = 0;  ///< PackedNodeNumbers of its address
    std::int64_t calls = 0;
    std::int64_t seconds = 0;
    double charge = 0;
    bool missing = false;
    HistoryRecord first;  ///< the system's first record (FirstOf)
  };

  explicit SystemTotals(const ExportPeriod& period);
  void Priced(const PricedCall& call) override;
  /// Highest charge first; equal charges by address.
  std::vector<const Total*> Ranked() const;
  /// The system's first record of the period: its address and name.
  const HistoryRecord& FirstOf(const Total& total) const { return total.first; }

 private:
  const ExportPeriod& period_;
  std::map<std::uint64_t, Total> totals_;  // by address, so that ties keep that order
};

/// Reads DIALFEE.CFG as the NOSCREEN run does and opens the history for the pass, after
/// checking what would end the pass half-way: the history and DIALFEE.SET exist, can be
/// opened and hold whole records (the history at least one). Returns the reason for
/// standard error (without the program's name) when the export cannot run, else empty
/// with *reader open. Creates and changes nothing.
std::string OpenExportInputs(HistoryReader* reader);
/// The report's own pass over the open history, DIALFEE.SET's rates: systems missing from
/// the table are not asked for, their calls are priced with the rates of the call before.
/// The observer is told of every record.
void PriceForExport(HistoryReader* reader, PassObserver* observer);
/// Lines (ProgramMessage's) on standard error.
void PrintExportLines(const std::vector<std::string>& lines);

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
