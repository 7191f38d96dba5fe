// dialfee --compare: the calls of the history priced under DIALFEE.SET and under other
// tariff tables in one pass, per system, with the cheapest table for each.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "data/calls_export.h"
#include "data/csv.h"

/// The header line of a comparison (CR LF included): address, system, calls, minutes, one
/// charge column per table named by its file as given (DIALFEE.SET first), least,
/// cheapest, missing; a name that holds the separator or a quote is quoted.
std::string CompareHeader(const std::vector<std::string>& files, CsvStyle style);

/// Reads DIALFEE.CFG, OUTBOUND.HIS and DIALFEE.SET as the exports do (OpenExportInputs) and
/// every FILE (ReadTariffFile), then prices the history once: under DIALFEE.SET as
/// --systems does, and each record again under every FILE (HeldTableBilling). Writes one
/// row per system in --systems' order, then the row "all": the charge under each table,
/// "missing" the tables that lack the system (';' between them), "least" the lowest charge
/// of the tables that hold it and "cheapest" the first table with that charge (both empty
/// when none holds it). In "all" the charges are the rows' sums, least the sum of the rows'
/// least, cheapest the table with the lowest sum among those that lack no system of the
/// rows, missing the tables that lack any. Each table that lacks a system gets one line on
/// standard error. Returns the exit status: 1 after lines on standard error, with nothing
/// written to out, when a file is missing or bad; writes and changes no file.
/// The FILEs price the records on threads beside the report's pass, each thread reading the
/// history itself: threads of them (at most one per FILE), or with threads below 0 as many as
/// the processors the run may use allow (UsableProcessors); with 0, in the report's pass.
/// The bytes written are the same however many there are.
int RunCompareExport(const std::vector<std::string>& files, const ExportPeriod& period,
                     std::FILE* out, CsvStyle style = CsvStyle::kPoint, int threads = -1);
