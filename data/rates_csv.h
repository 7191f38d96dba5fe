// dialfee --rates and --load-rates: the tariff table as CSV, and such a CSV (as a
// spreadsheet writes it back) read into the table.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "costtable/cost_table_rewrite.h"
#include "data/csv.h"

/// One row of a rate CSV that cannot be imported: its line and why.
struct BadRateLine {
  int line = 0;
  std::string reason;
};

/// The rows of a rate CSV, checked whole: a header line naming the columns address,
/// day_rate, night_rate and optionally system (any order, any letter case, other columns
/// ignored), then one row per system. Addresses become node keys in the history's form
/// (2:236/100.0); names become CP437. Every bad row is listed in *bad (the rows are then
/// not to be used): an address that is not zone:net/node or zone:net/node.point, a rate that
/// is not a number or lies outside 0 to 999999, a name of more than 30 characters or with a
/// character CP437 lacks, an address met before, a quote not closed, more fields than the
/// header line names (a decimal comma in a "," file); the whole file is refused, on line 1,
/// when it is UTF-16, has CR-only line ends, or its header names a column twice. An echoed
/// field is cut to 40 characters. *lines, when given, gets each row's line.
std::vector<RateRow> ParseRateCsv(std::string_view text, std::vector<BadRateLine>* bad,
                                  std::vector<int>* lines = nullptr);

/// --rates: one row per node key of DIALFEE.SET in table order (the first record of a key,
/// the one pricing uses; the header record has none): address, system, day_rate,
/// night_rate, in the style given (--decimal-comma). Returns the exit status: 1 after a
/// line on standard error when there is no table.
int RunRatesExport(std::FILE* out, CsvStyle style = CsvStyle::kPoint);

/// --load-rates FILE: reads the CSV and updates DIALFEE.SET with ImportRates (creating it
/// when missing). Any bad row refuses the whole file: nothing is written, standard error
/// gets one line per bad row (the first 20, then how many more), and the status is 1.
/// A rate that is exactly 1000 times or a thousandth of the table's (the mark of a
/// spreadsheet that read the decimal point as a thousands separator) refuses the file the
/// same way unless force is given; any change of a rate by a factor of 100 or more (not from
/// or to 0) is a warning on standard error and is taken. On success out gets one line per
/// record changed or added (2:236/5.0 Hanse: day 3 -> 3.2), then the counts; status 0.
/// The table's lock is held from the read the plan compares with to the rename; when another
/// run keeps it (5 s) nothing is written, one line on standard error says so, status 1.
int RunRatesImport(const std::string& file, std::FILE* out, bool force = false);

/// A tariff table of --compare or --table: a FILE whose name ends in .csv (any letter case)
/// is a rates CSV read as --load-rates reads it (the same line refusals, not the comparison
/// with DIALFEE.SET) and becomes the table that --load-rates would make of it from nothing;
/// any other FILE holds DIALFEE.SET's records, a whole number of them, the header first.
/// False with the lines for standard error in *problems (a missing or unreadable file, a
/// size that is no whole number of records, the CSV's bad lines as --load-rates names them).
/// Reads only.
bool ReadTariffFile(const std::string& file, std::vector<CostRecord>* records,
                    std::vector<std::string>* problems);
