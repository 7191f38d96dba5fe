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
  std::string file;  ///< the CSV of --load-rates
};

/// A date as YYYY-MM-DD; false unless it is a valid date (DateIsValid's range).
bool ParseIsoDate(std::string_view text, Date* date);

/// Reads the parameters after the first: --from DATE and --to DATE (or --from=DATE) for
/// --calls, --systems and --days, the file name for --load-rates. False with the line for
/// standard error (without the program's name) for a parameter that is bad, unknown or
/// given twice, a date that is not valid, or a period that ends before it starts.
bool ParseDataCommand(CommandRequest request, const std::vector<std::string_view>& parameters,
                      DataCommand* command, std::string* error);

/// Runs an export or the import (request is kCalls, kSystems, kDays, kRates or kLoadRates)
/// with the parameters after the first; returns the exit status. A bad parameter is one
/// line on standard error and status 1.
int RunDataCommand(CommandRequest request, const std::vector<std::string_view>& parameters);
