// The tariff table out to CSV and back in.
#include "data/rates_csv.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <set>
#include <unordered_map>
#include <utility>

#include "core/block_reader.h"
#include "core/convert.h"
#include "core/dospath.h"
#include "core/files.h"
#include "core/program_messages.h"
#include "core/real48.h"
#include "costtable/cost_table_lock.h"
#include "data/csv.h"
#include "run/halt_reason.h"
#include "run/run_state.h"
#include "screen/cp437_map.h"

namespace {

constexpr std::string_view kRatesHeader = "address,system,day_rate,night_rate\r\n";
constexpr double kHighestRate = 999999;  // the editor's range
constexpr std::size_t kLongestName = 30;
constexpr std::size_t kBadLinesShown = 20;
constexpr std::size_t kLongestEcho = 40;  // characters of a field a message repeats
constexpr double kLargeFactor = 100;      // a change of a rate by this factor is named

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

/// zone:net/node or zone:net/node.point as a node key: 2:236/100 gives 2:236/100.0; *packed
/// gets its numbers (PackedNodeNumbers).
bool NodeKeyOfAddress(std::string_view text, std::string* key, std::uint64_t* packed) {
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
  char digits[32];
  char* end = digits;
  constexpr char kBetween[] = {':', '/', '.'};
  for (int i = 0; i < 4; ++i) {
    if (i > 0) *end++ = kBetween[i - 1];
    end = std::to_chars(end, digits + sizeof digits, numbers[i]).ptr;
  }
  key->assign(digits, end);
  *packed = (std::uint64_t{numbers[0]} << 48) | (std::uint64_t{numbers[1]} << 32) |
            (std::uint64_t{numbers[2]} << 16) | numbers[3];
  return true;
}

/// A field as a message echoes it: cut, so that a huge field makes no huge line.
std::string Echo(std::string_view field) { return CutForMessage(field, kLongestEcho); }

/// Reads a rate field into *rate; the reason it is bad otherwise.
std::string RateProblem(Column column, std::string_view field, char separator, double* rate) {
  const std::string name(kColumnNames[column]);
  if (!ParseCsvNumber(field, separator, rate)) {
    return name + " '" + Echo(TrimField(field)) + "' is not a number";
  }
  if (*rate < 0 || *rate > kHighestRate) {
    return name + " " + Echo(TrimField(field)) + " is not between 0 and 999999";
  }
  return "";
}

/// The name in CP437 into *name; the reason it is bad otherwise.
std::string NameProblem(std::string_view field, std::string* name) {
  std::string bad;
  switch (Utf8ToCp437(field, name, &bad)) {
    case Cp437Problem::kNone:
      break;
    case Cp437Problem::kNotUtf8:
      return "system '" + Echo(field) + "' is not valid UTF-8 (" + bad + ")";
    case Cp437Problem::kLacking:
      return "system '" + Echo(field) + "' holds " + bad +
             ", which the PC character set (CP437) lacks";
  }
  if (name->size() > kLongestName) {
    return "system '" + Echo(field) + "' is longer than 30 characters";
  }
  return "";
}

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

/// Why the file as a whole cannot be read as CSV lines, before its header is looked at;
/// empty when it can: UTF-16 (a byte-order mark of its own, or NUL bytes beside letters)
/// and CR-only line ends would otherwise both read as a header without the columns.
std::string FileFormProblem(std::string_view text) {
  const std::string_view start = text.substr(0, 2);
  bool utf16 = start == "\xFF\xFE" || start == "\xFE\xFF";
  const std::string_view head = text.substr(0, 1024);
  for (std::size_t i = 0; i < head.size() && !utf16; ++i) {
    utf16 = head[i] == '\0' && ((i > 0 && IsAsciiLetter(head[i - 1])) ||
                                (i + 1 < head.size() && IsAsciiLetter(head[i + 1])));
  }
  if (utf16) return "looks like UTF-16; save it as UTF-8 CSV";
  const std::size_t cr = text.find('\r');
  if (text.find('\n') == std::string_view::npos && cr != std::string_view::npos &&
      text.find_first_not_of('\r', cr) != std::string_view::npos) {
    return "has CR-only line ends";
  }
  return "";
}

/// The table's rate and the file's for one column of a record that the file changes.
struct RateChange {
  const char* column;  ///< "day" or "night"
  double table;
  double file;
};

/// The shortest text of a rate; the texts are remembered, as a table holds few rates.
std::string RateText(double value) {
  constexpr std::size_t kMostRemembered = 4096;
  static std::unordered_map<std::uint64_t, std::string> texts;
  std::uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  if (const auto at = texts.find(bits); at != texts.end()) return at->second;
  std::string text;
  AppendRateText(value, &text);
  if (texts.size() < kMostRemembered) texts.emplace(bits, text);
  return text;
}

/// "day 3 -> 3.2".
std::string ChangeText(const RateChange& c) {
  return std::string(c.column) + " " + RateText(c.table) + " -> " + RateText(c.file);
}

/// A rate the file multiplies by 1000 or divides by 1000, as a spreadsheet that takes the
/// point for a thousands separator makes 0.125 of 125: the reason to refuse the file (or,
/// with --force, to warn). Empty for any other change.
std::string MisreadProblem(const RateChange& c) {
  if (c.table == 0 || c.file == 0) return "";
  const double ratio = c.file / c.table;
  constexpr double kClose = 1e-9;  // far above the 6-byte real's rounding, far below 1/1000
  const bool thousandTimes = std::fabs(ratio - 1000) <= 1000 * kClose;
  if (!thousandTimes && std::fabs(ratio - 0.001) > 0.001 * kClose) return "";
  const std::string table = RateText(c.table);
  const std::string file = RateText(c.file);
  const std::string change = ChangeText(c);
  constexpr std::string_view kMayHaveRead = ": a spreadsheet with decimal commas may have read ";
  if (thousandTimes) {
    return change + " is 1000 times the table's rate" + std::string(kMayHaveRead) + table + " as " +
           file + "; export with --rates --decimal-comma, or give --force";
  }
  return change + " is a thousandth of the table's rate" + std::string(kMayHaveRead) + file +
         " as " + table + " before, and the table holds that; give --force if the file is right";
}

/// A change by a factor of 100 or more (from and to a rate other than 0): worth a warning.
bool LargeChange(const RateChange& c) {
  if (c.table == 0 || c.file == 0) return false;
  const double ratio = c.file / c.table;
  return ratio >= kLargeFactor || ratio <= 1 / kLargeFactor;
}

std::string Utf8Of(std::string_view cp437) {
  std::string text;
  for (char c : cp437) AppendCp437AsUtf8(static_cast<std::uint8_t>(c), &text);
  return text;
}

/// The record's name as the terminal shows it, after its key: "2:236/5.0 Hanse".
std::string Named(std::string_view nodeKey, std::string_view cp437) {
  std::string text(nodeKey);
  if (!cp437.empty()) text += " " + Utf8Of(cp437);
  return text;
}

/// What an import will do to the table, found before it runs: the lines that refuse the
/// file, and the warnings.
struct ImportPlan {
  std::vector<BadRateLine> refused;
  std::vector<BadRateLine> warned;
};

/// The plan of an import of rows into table. With listTo, also writes there the lines that
/// list what the import does to the table (run after the import, with the table before it).
ImportPlan PlanImport(const std::vector<RateRow>& rows, const std::vector<int>& lines,
                      const std::vector<CostRecord>& table, bool force,
                      std::FILE* listTo = nullptr) {
  constexpr std::size_t kListBlock = 256 * 1024;
  ImportPlan plan;
  const RowsByTableKey rowOf(table, rows);
  std::vector<std::uint8_t> checked(rows.size(), 0);  // a row's columns, each once
  std::string listed;
  const auto list = [&listed, listTo](const std::string& line) {
    // Most lines hold nothing that PrintableLine would change.
    const bool plain = std::none_of(line.begin(), line.end(), [](char c) {
      const auto byte = static_cast<unsigned char>(c);
      return byte < 0x20 || byte == 0x7f || byte == 0xc2;
    });
    listed += plain ? line : PrintableLine(line);
    listed.push_back('\n');
    if (listed.size() >= kListBlock) WriteExportText(&listed, listTo);
  };
  for (const CostRecord& record : table) {
    const std::int64_t found = rowOf.RowOf(record.nodeKey.View());
    if (found < 0) continue;
    const auto i = static_cast<std::size_t>(found);
    const RateRow& row = rows[i];
    std::vector<std::string> parts;
    if (listTo != nullptr && !row.systemName.empty() && record.systemName != row.systemName) {
      parts.push_back("name '" + Utf8Of(record.systemName.View()) + "' -> '" +
                      Utf8Of(row.systemName) + "'");
    }
    const RateChange changes[] = {{"day", record.dayRate, row.dayRate},
                                  {"night", record.nightRate, row.nightRate}};
    for (std::uint8_t column = 0; column < 2; ++column) {
      const RateChange& c = changes[column];
      if (ToReal48(c.table) == ToReal48(c.file)) continue;
      if (listTo != nullptr) {
        parts.push_back(ChangeText(c));
      }
      const auto bit = static_cast<std::uint8_t>(1u << column);
      if ((checked[i] & bit) != 0) continue;
      checked[i] |= bit;
      const std::string misread = MisreadProblem(c);
      const std::string where = Named(row.nodeKey, record.systemName.View()) + ": ";
      if (!misread.empty() && !force) {
        plan.refused.push_back({lines[i], where + misread});
      } else if (LargeChange(c)) {
        plan.warned.push_back({lines[i], "warning: " + where + ChangeText(c) +
                                             " changes by a factor of 100 or more; taken"});
      }
    }
    if (parts.empty()) continue;
    std::string line = Named(row.nodeKey, record.systemName.View()) + ":";
    for (std::size_t p = 0; p < parts.size(); ++p) line += (p == 0 ? " " : ", ") + parts[p];
    list(line);
  }
  for (std::size_t i = 0; i < rows.size() && listTo != nullptr; ++i) {
    if (rowOf.InTable(i)) continue;
    list(Named(rows[i].nodeKey, rows[i].systemName) + ": added, day " + RateText(rows[i].dayRate) +
         ", night " + RateText(rows[i].nightRate));
  }
  if (listTo != nullptr) WriteExportText(&listed, listTo);
  return plan;
}

/// The lines of a file's problems for standard error: the first 20, then how many more.
std::vector<std::string> FileLines(const std::string& file, const std::vector<BadRateLine>& lines,
                                   std::string_view more) {
  std::vector<std::string> messages;
  for (std::size_t i = 0; i < lines.size() && i < kBadLinesShown; ++i) {
    messages.push_back(
        ProgramMessage(file + ":" + std::to_string(lines[i].line) + ": " + lines[i].reason));
  }
  if (lines.size() > kBadLinesShown) {
    messages.push_back(ProgramMessage(file + ": " + std::to_string(lines.size() - kBadLinesShown) +
                                      " " + std::string(more)));
  }
  return messages;
}

void PrintFileLines(const std::string& file, const std::vector<BadRateLine>& lines,
                    std::string_view more) {
  PrintExportLines(FileLines(file, lines, more));
}

bool EndsInCsv(std::string_view file) {
  return file.size() >= 4 && Lower(file.substr(file.size() - 4)) == ".csv";
}

/// A row whose address an earlier good row has: a bad line ("... is also on line N"), put
/// among the others in line order, and the row left out of rows and lines. keys holds each
/// row's packed address and position, and is sorted.
void DropRepeatedAddresses(std::vector<std::pair<std::uint64_t, std::uint32_t>>* keys,
                           std::vector<RateRow>* rows, std::vector<int>* lines,
                           std::vector<BadRateLine>* bad) {
  std::sort(keys->begin(), keys->end());
  std::vector<BadRateLine> repeated;
  std::vector<bool> dropped(rows->size(), false);
  for (std::size_t start = 0; start < keys->size();) {
    std::size_t end = start + 1;
    const std::uint32_t first = (*keys)[start].second;
    for (; end < keys->size() && (*keys)[end].first == (*keys)[start].first; ++end) {
      const std::uint32_t again = (*keys)[end].second;
      dropped[again] = true;
      repeated.push_back({(*lines)[again], (*rows)[again].nodeKey + " is also on line " +
                                               std::to_string((*lines)[first])});
    }
    start = end;
  }
  if (repeated.empty()) return;
  const auto byLine = [](const BadRateLine& a, const BadRateLine& b) { return a.line < b.line; };
  std::sort(repeated.begin(), repeated.end(), byLine);
  std::vector<BadRateLine> merged;
  merged.reserve(bad->size() + repeated.size());
  std::merge(bad->begin(), bad->end(), repeated.begin(), repeated.end(), std::back_inserter(merged),
             byLine);
  bad->swap(merged);
  std::size_t kept = 0;
  for (std::size_t i = 0; i < rows->size(); ++i) {
    if (dropped[i]) continue;
    if (kept != i) {
      (*rows)[kept] = std::move((*rows)[i]);
      (*lines)[kept] = (*lines)[i];
    }
    ++kept;
  }
  rows->resize(kept);
  lines->resize(kept);
}

}  // namespace

std::vector<RateRow> ParseRateCsv(std::string_view text, std::vector<BadRateLine>* bad,
                                  std::vector<int>* lines) {
  bad->clear();
  if (lines != nullptr) lines->clear();
  std::vector<RateRow> rows;
  const std::string formProblem = FileFormProblem(text);
  if (!formProblem.empty()) {
    bad->push_back({1, formProblem});
    return {};
  }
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
        if (name != kColumnNames[c]) continue;
        if (column[c] >= 0) {
          bad->push_back({record.line, "the header line names the column " +
                                           std::string(kColumnNames[c]) + " twice"});
          return {};
        }
        column[c] = static_cast<int>(i);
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
  // Room for a row per line end, so that the rows are not moved while they grow.
  const auto lineEnds = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
  rows.reserve(lineEnds);
  std::vector<int> ownLines;
  std::vector<int>& rowLines = lines != nullptr ? *lines : ownLines;
  rowLines.reserve(lineEnds);
  // The packed numbers of each good row's address and the row: an address met before is
  // found once all rows are read, by sorting.
  std::vector<std::pair<std::uint64_t, std::uint32_t>> keys;
  keys.reserve(lineEnds);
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
    std::uint64_t packed = 0;
    if (problem.empty() && !NodeKeyOfAddress(address, &row.nodeKey, &packed)) {
      problem = "'" + Echo(address) + "' is not an address (zone:net/node or zone:net/node.point)";
    }
    if (problem.empty()) problem = RateProblem(kDayRate, field(kDayRate), separator, &row.dayRate);
    if (problem.empty()) {
      problem = RateProblem(kNightRate, field(kNightRate), separator, &row.nightRate);
    }
    if (problem.empty()) problem = NameProblem(field(kSystem), &row.systemName);
    if (!problem.empty()) {
      bad->push_back({record.line, problem});
    } else {
      keys.emplace_back(packed, static_cast<std::uint32_t>(rows.size()));
      rows.push_back(std::move(row));
      rowLines.push_back(record.line);
    }
  }
  DropRepeatedAddresses(&keys, &rows, &rowLines, bad);
  return rows;
}

int RunRatesExport(std::FILE* out, CsvStyle style) {
  std::vector<CostRecord> table;
  if (!ReadCostTable(&table)) {
    const std::string line =
        ProgramMessage(FileProblem(kCostTableFileName) + " (Calculate makes it)");
    PrintExportLines({line});
    return 1;
  }
  std::string text(CsvStart(style));
  text += CsvHeader(kRatesHeader, style);
  std::set<std::string> keys;
  for (std::size_t i = 1; i < table.size(); ++i) {
    const CostRecord& record = table[i];
    if (!keys.emplace(record.nodeKey.View()).second) continue;  // the first of a key wins
    CsvLine(&text, style)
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

int RunRatesImport(const std::string& file, std::FILE* out, bool force) {
  std::string text;
  if (ReadWholeFile(ResolvePath(file), &text) != 0) {
    PrintExportLines({ProgramMessage(FileProblem(file))});
    return 1;
  }
  std::vector<BadRateLine> bad;
  std::vector<int> lines;
  const std::vector<RateRow> rows = ParseRateCsv(text, &bad, &lines);
  std::string().swap(text);  // the rows hold what is needed of it
  if (!bad.empty()) {
    PrintFileLines(file, bad, "more bad lines");
    return 1;
  }
  // One hold of the table's lock from the read the plan compares with to the rename, so the
  // list, the refusal and the counts all describe the table the import changes.
  const CostTableLock lock;
  if (!lock.mayChange()) {
    const std::string line = CostTableBusyMessage(kCostTableLockWaitMs, "nothing changed");
    PrintExportLines({line});
    return 1;
  }
  std::vector<CostRecord> table;
  ReadCostTable(&table);
  const ImportPlan plan = PlanImport(rows, lines, table, force);
  if (!plan.refused.empty()) {
    PrintFileLines(file, plan.refused, "more such lines");
    return 1;
  }
  PrintFileLines(file, plan.warned, "more such warnings");
  const ImportCounts counts = ImportRates(rows);
  if (counts.busy) {
    const std::string line = CostTableBusyMessage(kCostTableLockWaitMs, "nothing changed");
    PrintExportLines({line});
    return 1;
  }
  PlanImport(rows, lines, table, force, out);
  std::fprintf(out, "%s: %d changed, %d added, %d unchanged\n", kCostTableFileName, counts.changed,
               counts.added, counts.unchanged);
  FinishExport(out);
  return 0;
}

bool ReadTariffFile(const std::string& file, std::vector<CostRecord>* records,
                    std::vector<std::string>* problems) {
  records->clear();
  problems->clear();
  std::string bytes;
  if (ReadWholeFile(ResolvePath(file), &bytes) != 0) {
    problems->push_back(ProgramMessage(FileProblem(file)));
    return false;
  }
  if (EndsInCsv(file)) {
    std::vector<BadRateLine> bad;
    const std::vector<RateRow> rows = ParseRateCsv(bytes, &bad);
    if (!bad.empty()) {
      *problems = FileLines(file, bad, "more bad lines");
      return false;
    }
    // The table --load-rates would make of the file from nothing: the header record, then
    // the rows in the file's order, their rates as the 6-byte reals hold them.
    records->push_back(CostTableHeader(TableCreator::kBatch));
    for (const RateRow& row : rows) {
      CostRecord record;
      record.nodeKey = row.nodeKey;
      record.systemName = row.systemName;
      record.dayRate = RoundToReal48(row.dayRate);
      record.nightRate = RoundToReal48(row.nightRate);
      records->push_back(record);
    }
    return true;
  }
  // As DIALFEE.SET is read: whole records, the first of them the header.
  if (bytes.empty() || bytes.size() % kCostRecordSize != 0) {
    problems->push_back(ProgramMessage(
        file + ": " + RecordCountReason(static_cast<long long>(bytes.size()), kCostRecordSize)));
    return false;
  }
  CostRecord record;
  for (std::size_t at = 0; at < bytes.size(); at += kCostRecordSize) {
    DecodeCostRecord(reinterpret_cast<const std::uint8_t*>(bytes.data() + at), &record);
    records->push_back(record);
  }
  return true;
}
