// The tariff table out to CSV and back in.
#include "data/rates_csv.h"

#include <map>
#include <set>

#include "core/block_reader.h"
#include "core/convert.h"
#include "core/dospath.h"
#include "core/program_messages.h"
#include "data/calls_export.h"
#include "data/csv.h"
#include "run/halt_reason.h"
#include "run/run_state.h"

namespace {

constexpr std::string_view kRatesHeader = "address,system,day_rate,night_rate\r\n";
constexpr double kHighestRate = 999999;  // the editor's range
constexpr std::size_t kLongestName = 30;
constexpr std::size_t kBadLinesShown = 20;

enum Column { kAddress, kSystem, kDayRate, kNightRate, kColumns };
constexpr std::string_view kColumnNames[kColumns] = {"address", "system", "day_rate", "night_rate"};

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

/// A number of an address: 1 to 5 digits up to 65535; *at moves past it.
bool AddressNumber(std::string_view text, std::size_t* at, unsigned* value) {
  const std::size_t start = *at;
  unsigned number = 0;
  while (*at < text.size() && text[*at] >= '0' && text[*at] <= '9' && *at - start < 5) {
    number = number * 10 + static_cast<unsigned>(text[*at] - '0');
    ++*at;
  }
  *value = number;
  return *at > start && number <= 65535 &&
         (*at == text.size() || text[*at] < '0' || text[*at] > '9');
}

/// zone:net/node or zone:net/node.point as a node key: 2:236/100 gives 2:236/100.0.
bool NodeKeyOfAddress(std::string_view text, std::string* key) {
  unsigned numbers[4] = {0, 0, 0, 0};
  constexpr char kAfter[] = {':', '/', '.'};
  std::size_t at = 0;
  for (int i = 0; i < 4; ++i) {
    if (!AddressNumber(text, &at, &numbers[i])) return false;
    if (at == text.size()) {
      if (i < 2) return false;
      break;
    }
    if (i == 3 || text[at] != kAfter[i]) return false;
    ++at;
    if (at == text.size()) return false;
  }
  *key = std::to_string(numbers[0]) + ":" + std::to_string(numbers[1]) + "/" +
         std::to_string(numbers[2]) + "." + std::to_string(numbers[3]);
  return true;
}

/// Reads a rate field into *rate; the reason it is bad otherwise.
std::string RateProblem(Column column, std::string_view field, char separator, double* rate) {
  const std::string name(kColumnNames[column]);
  if (!ParseCsvNumber(field, separator, rate)) {
    return name + " '" + std::string(TrimField(field)) + "' is not a number";
  }
  if (*rate < 0 || *rate > kHighestRate) {
    return name + " " + std::string(TrimField(field)) + " is not between 0 and 999999";
  }
  return "";
}

/// The name in CP437 into *name; the reason it is bad otherwise.
std::string NameProblem(std::string_view field, std::string* name) {
  std::string bad;
  if (!Utf8ToCp437(field, name, &bad)) {
    return "system '" + std::string(field) + "' holds " + bad +
           ", which the PC character set (CP437) lacks";
  }
  if (name->size() > kLongestName) {
    return "system '" + std::string(field) + "' is longer than 30 characters";
  }
  return "";
}

}  // namespace

std::vector<RateRow> ParseRateCsv(std::string_view text, std::vector<BadRateLine>* bad) {
  bad->clear();
  std::vector<RateRow> rows;
  CsvReader reader(text);
  CsvRecord record;
  std::string error;
  // The header: the first line that is not blank.
  int column[kColumns] = {-1, -1, -1, -1};
  std::size_t headerFields = 0;
  bool haveHeader = false;
  while (!haveHeader && reader.Next(&record, &error)) {
    if (record.Blank() && error.empty()) continue;
    haveHeader = true;
    headerFields = record.fields.size();
    for (std::size_t i = 0; i < record.fields.size(); ++i) {
      const std::string name = Lower(TrimField(record.fields[i]));
      for (int c = 0; c < kColumns; ++c) {
        if (name == kColumnNames[c] && column[c] < 0) column[c] = static_cast<int>(i);
      }
    }
    std::string missing;
    for (int c : {kAddress, kDayRate, kNightRate}) {
      if (column[c] < 0) missing += (missing.empty() ? "" : ", ") + std::string(kColumnNames[c]);
    }
    if (!missing.empty()) {
      bad->push_back({record.line, "the header line names no column " + missing +
                                       " (address, system, day_rate, night_rate)"});
      return {};
    }
  }
  if (!haveHeader) {
    bad->push_back({1, "no header line naming the columns address, system, day_rate, night_rate"});
    return {};
  }

  const char separator = reader.separator();
  std::map<std::string, int> lineOfKey;
  while (reader.Next(&record, &error)) {
    if (!error.empty()) {
      bad->push_back({record.line, error});
      continue;
    }
    if (record.Blank()) continue;
    const auto field = [&](Column c) -> std::string_view {
      const auto i = static_cast<std::size_t>(column[c]);
      return column[c] >= 0 && i < record.fields.size() ? std::string_view(record.fields[i])
                                                        : std::string_view();
    };
    RateRow row;
    std::string problem;
    for (std::size_t i = headerFields; i < record.fields.size() && problem.empty(); ++i) {
      if (!TrimField(record.fields[i]).empty()) {
        problem =
            "holds more fields than the header line names (" + std::to_string(headerFields) + ")";
      }
    }
    const std::string_view address = TrimField(field(kAddress));
    if (problem.empty() && !NodeKeyOfAddress(address, &row.nodeKey)) {
      problem =
          "'" + std::string(address) + "' is not an address (zone:net/node or zone:net/node.point)";
    }
    if (problem.empty()) problem = RateProblem(kDayRate, field(kDayRate), separator, &row.dayRate);
    if (problem.empty()) {
      problem = RateProblem(kNightRate, field(kNightRate), separator, &row.nightRate);
    }
    if (problem.empty()) problem = NameProblem(field(kSystem), &row.systemName);
    if (problem.empty()) {
      const auto [at, added] = lineOfKey.emplace(row.nodeKey, record.line);
      if (!added) problem = row.nodeKey + " is also on line " + std::to_string(at->second);
    }
    if (!problem.empty()) {
      bad->push_back({record.line, problem});
    } else {
      rows.push_back(row);
    }
  }
  return rows;
}

int RunRatesExport(std::FILE* out) {
  std::vector<CostRecord> table;
  if (!ReadCostTable(&table)) {
    const std::string line =
        ProgramMessage(FileProblem(kCostTableFileName) + " (Calculate makes it)");
    std::fprintf(stderr, "%s\n", PrintableLine(line).c_str());
    return 1;
  }
  std::string text(kRatesHeader);
  std::set<std::string> keys;
  for (std::size_t i = 1; i < table.size(); ++i) {
    const CostRecord& record = table[i];
    if (!keys.emplace(record.nodeKey.View()).second) continue;  // the first of a key wins
    CsvLine(&text)
        .Text(record.nodeKey.View())
        .Text(record.systemName.View())
        .Rate(record.dayRate)
        .Rate(record.nightRate)
        .End();
  }
  WriteExportText(&text, out);
  FinishExport(out);
  return 0;
}

int RunRatesImport(const std::string& file, std::FILE* out) {
  std::string text;
  if (ReadWholeFile(ResolvePath(file), &text) != 0) {
    std::fprintf(stderr, "%s\n", PrintableLine(ProgramMessage(FileProblem(file))).c_str());
    return 1;
  }
  std::vector<BadRateLine> bad;
  const std::vector<RateRow> rows = ParseRateCsv(text, &bad);
  if (!bad.empty()) {
    for (std::size_t i = 0; i < bad.size() && i < kBadLinesShown; ++i) {
      const std::string line =
          ProgramMessage(file + ":" + std::to_string(bad[i].line) + ": " + bad[i].reason);
      std::fprintf(stderr, "%s\n", PrintableLine(line).c_str());
    }
    if (bad.size() > kBadLinesShown) {
      const std::string line = ProgramMessage(
          file + ": " + std::to_string(bad.size() - kBadLinesShown) + " more bad lines");
      std::fprintf(stderr, "%s\n", PrintableLine(line).c_str());
    }
    return 1;
  }
  const ImportCounts counts = ImportRates(rows);
  std::fprintf(out, "%s: %d changed, %d added, %d unchanged\n", kCostTableFileName, counts.changed,
               counts.added, counts.unchanged);
  FinishExport(out);
  return 0;
}
