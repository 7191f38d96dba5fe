// A large, realistic installation for the benchmark, written from a fixed seed: a year of
// outbound history, the mailer's log, cost tables, settings, and per-line files for LINEJOIN.
#pragma once

#include <cstdint>
#include <string>

struct BenchDataOptions {
  std::int64_t records = 1000000;  ///< history records, the first one included
  int systems = 2000;              ///< called systems besides the first record's
  std::int64_t logLines = 2000000;
  int lines = 8;             ///< mailer lines for LINEJOIN, 0 for none
  bool lackingTable = true;  ///< also write partial/, whose table lacks 1% of the systems
  int rateRows = 0;          ///< rows of rates/RATES.CSV, 0 for no rates/
  std::uint32_t seed = 1998;
};

/// Folders that WriteBenchData makes under its root.
inline constexpr const char* kDataDir = "data";        ///< OUTBOUND.HIS and FD.LOG
inline constexpr const char* kFullDir = "full";        ///< DIALFEE.SET of every system, DIALFEE.CFG
inline constexpr const char* kPartialDir = "partial";  ///< the same with 1% of the systems missing
inline constexpr const char* kMailDir = "mail";        ///< netmail folder of both configurations
inline constexpr const char* kLinesDir = "lines";      ///< OUTBnn.HIS and FDnn.LOG per line
inline constexpr const char* kMultilineDir = "multiline";  ///< DIALFEE.CML
inline constexpr const char* kFakeDir = "fake";            ///< where LINEJOIN writes
/// DIALFEE.SET as in full/ and RATES.CSV for --load-rates: new rates for every system of the
/// table, then new systems up to the rows asked for.
inline constexpr const char* kRatesDir = "rates";
inline constexpr const char* kRatesCsv = "RATES.CSV";

/// The address that the most calls go to, as Ask node takes it (zone:net/node).
inline constexpr const char* kBusiestNode = "2:100/1";

/// Whether system s (0 to systems - 1) is left out of the partial table.
inline bool LackingFromPartialTable(int s) { return s % 100 == 50; }

/// Writes the installation below root (which must exist). False with a message on failure.
bool WriteBenchData(const BenchDataOptions& options, const std::string& root, std::string* error);
