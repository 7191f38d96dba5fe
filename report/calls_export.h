// dialfee --calls and --systems: the calls as the report's pricing pass priced them, as CSV
// on standard output (RFC 4180: a header line, CR LF line ends, UTF-8 text).
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "calc/billing.h"

enum class ExportKind {
  kCalls,    ///< one row per call: date, time, address, system, seconds, period, rate,
             ///< charge, sent, received, missing
  kSystems,  ///< one row per called system: address, system, calls, minutes, charge,
             ///< missing; the highest charge first
};

/// The header line of an export, CR LF included.
std::string_view ExportHeader(ExportKind kind);
/// A text field: the CP437 bytes as UTF-8 (control bytes as their PC glyphs, so no line end
/// gets in), in double quotes (quotes doubled) when it holds a comma or a quote.
void AppendCsvText(std::string_view cp437, std::string* out);
/// The shortest text that reads back as the same double.
void AppendShortest(double value, std::string* out);
/// The row of one priced call, CR LF included.
void AppendCallRow(const PricedCall& call, std::string* out);

/// Reads DIALFEE.CFG, OUTBOUND.HIS and DIALFEE.SET as the NOSCREEN run does and writes the
/// export to out, from the report's own pass: systems missing from the table are not asked
/// for, and their calls are priced with the rates of the call before. The first record of
/// the history is not a call and gets no row (the report still adds its charge, 0 once
/// Calculate has registered its system). Writes no file, changes nothing and needs no
/// terminal or log. Returns the exit status: 0, or 1 after a line on standard error when
/// DIALFEE.CFG, the history or the table is missing or the settings are too old to read.
int RunCallsExport(ExportKind kind, std::FILE* out);
