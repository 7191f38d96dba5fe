// A rate CSV as a user or a spreadsheet may write it, whole. Its rows, when no line is bad,
// are node keys in the history's form, each once, rates from 0 to 999999 and names of at
// most 30 CP437 characters; written out as --rates writes them they read back as the same
// rows. Imported into a fresh table, the table's --rates goes back in without a change.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "core/real48.h"
#include "costtable/cost_table_rewrite.h"
#include "history/history_record.h"
#include "data/csv.h"
#include "data/rates_csv.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

std::string ReadTable() {
  std::ifstream in("DIALFEE.SET", std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool SameRows(const std::vector<RateRow>& a, const std::vector<RateRow>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].nodeKey != b[i].nodeKey || a[i].systemName != b[i].systemName ||
        ToReal48(a[i].dayRate) != ToReal48(b[i].dayRate) ||
        ToReal48(a[i].nightRate) != ToReal48(b[i].nightRate)) {
      return false;
    }
  }
  return true;
}

/// What RunRatesExport writes for the table now.
std::string RatesExport() {
  char* buffer = nullptr;
  std::size_t size = 0;
  std::FILE* out = open_memstream(&buffer, &size);
  const int status = RunRatesExport(out);
  std::fclose(out);
  std::string text(buffer, size);
  std::free(buffer);
  fuzz::Check(status == 0, "a table the import wrote exports");
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Prepare();
  std::vector<BadRateLine> bad;
  const std::vector<RateRow> rows = ParseRateCsv(fuzz::Bytes(data, size), &bad);
  if (!bad.empty()) return 0;

  std::set<std::string> keys;
  std::string written = "address,system,day_rate,night_rate\r\n";
  for (const RateRow& row : rows) {
    NodeNumbers numbers;
    fuzz::Check(ParseNodeKey(row.nodeKey, &numbers), "a row's key is in the history's form");
    fuzz::Check(keys.insert(row.nodeKey).second, "each key once");
    fuzz::Check(
        row.dayRate >= 0 && row.dayRate <= 999999 && row.nightRate >= 0 && row.nightRate <= 999999,
        "rates in the editor's range");
    fuzz::Check(row.systemName.size() <= 30, "a name fits its field");
    CsvLine(&written)
        .Text(row.nodeKey)
        .Text(row.systemName)
        .Rate(RoundToReal48(row.dayRate))
        .Rate(RoundToReal48(row.nightRate))
        .End();
  }
  std::vector<BadRateLine> badAgain;
  const std::vector<RateRow> again = ParseRateCsv(written, &badAgain);
  fuzz::Check(badAgain.empty() && SameRows(rows, again), "written rows read back the same");

  unlink("DIALFEE.SET");
  fuzz::Check(fuzz::StatusOf([&] { ImportRates(rows); }) == -1, "an import into no table");
  if (rows.empty()) return 0;
  const std::string table = ReadTable();
  std::vector<BadRateLine> badExport;
  const std::vector<RateRow> exported = ParseRateCsv(RatesExport(), &badExport);
  fuzz::Check(badExport.empty(), "the export of an imported table is a good file");
  fuzz::Check(fuzz::StatusOf([&] { ImportRates(exported); }) == -1, "the import of the export");
  fuzz::Check(ReadTable() == table, "--rates then --load-rates leaves the table byte for byte");
  return 0;
}
