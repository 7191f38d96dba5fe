// The command lines that move data instead of starting a run: the CSV exports with their
// period, and the import of rates.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "data/calls_export.h"
#include "shell/switches.h"

/// What the parameters after an export's or the import's first parameter ask for.
struct DataCommand {
  ExportPeriod period;
  CsvStyle style = CsvStyle::kPoint;  ///< --decimal-comma
  bool force = false;                 ///< --force: take rates that look misread
  std::string file;                   ///< the CSV of --load-rates
  std::string table;                  ///< --table: the tariff an export prices with
  std::vector<std::string> tables;    ///< the FILEs of --compare
};

/// A date as YYYY-MM-DD; false unless it is a date of the Gregorian calendar from
/// 1900-01-01 to 9999-12-31 (the years a history record can carry; 2100 has no 29 February).
bool ParseIsoDate(std::string_view text, Date* date);

/// Reads the parameters after the first, in any order: --from DATE and --to DATE (or
/// --from=DATE) for --calls, --systems, --days and --compare, --decimal-comma for those and
/// --rates, --table FILE (or --table=FILE) for the three exports, the file name and --force
/// for --load-rates, the FILEs of --compare (at least one). False with the line for
/// standard error (without the program's name) for a parameter that is bad, unknown or
/// given twice, a date that is not valid, or a period that ends before it starts.
bool ParseDataCommand(CommandRequest request, const std::vector<std::string_view>& parameters,
                      DataCommand* command, std::string* error);

/// Runs an export, the comparison or the import (request is kCalls, kSystems, kDays, kRates,
/// kCompare or kLoadRates)
/// with the parameters after the first; returns the exit status. A bad parameter is one
/// line on standard error and status 1.
int RunDataCommand(CommandRequest request, const std::vector<std::string_view>& parameters);
