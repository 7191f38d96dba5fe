// The history priced under several tariff tables in one pass, summed per system.
#include "data/compare_export.h"

#include <cstdlib>

#include "core/program_messages.h"
#include "costtable/cost_table.h"
#include "data/rates_csv.h"
#include "run/run_state.h"

namespace {

constexpr int kMinuteDecimals = 2;

/// A file name as a header field: quoted when it holds the separator, a comma, a quote or
/// a line end.
void AppendNameField(std::string_view name, char separator, std::string* out) {
  if (name.find_first_of(std::string{separator} + ",\"\r\n") == std::string_view::npos) {
    out->append(name);
    return;
  }
  out->push_back('"');
  for (char c : name) {
    if (c == '"') out->push_back('"');
    out->push_back(c);
  }
  out->push_back('"');
}

/// A charge as the row writes it, read back: the value the columns show, so that least and
/// cheapest agree with them.
double ShownCharge(double charge) {
  std::string text;
  AppendChargeText(charge, &text);
  return std::strtod(text.c_str(), nullptr);
}

/// The charge of the calls of one system under one of the other tables.
struct TableSum {
  double charge = 0;
  bool missing = false;  ///< the table lacks the system
};

/// Sums every record per system under every table: DIALFEE.SET's as the pass priced it
/// (SystemTotals, as --systems sums), the others' as each prices it again, held per system
/// side by side so that one lookup finds them all.
class Comparison : public PassObserver {
 public:
  Comparison(const std::vector<std::vector<CostRecord>>& tables, const ExportPeriod& period)
      : main_(period) {
    billings_.reserve(tables.size());
    for (const std::vector<CostRecord>& table : tables)
      billings_.emplace_back(table, TheSettings());
  }
  void Priced(const PricedCall& call) override {
    // The sums of a system sit at the position main_ gives its total.
    const std::size_t at = main_.Add(call);
    const bool counted = at != SystemTotals::kNotCounted;
    TableSum* sums = nullptr;
    if (counted) {
      if (sums_.size() < (at + 1) * billings_.size()) sums_.resize((at + 1) * billings_.size());
      sums = sums_.data() + at * billings_.size();
    }
    // Every table sees every record, in or out of the period: a missing system's call takes
    // the rates of the call before, whenever that was.
    for (std::size_t t = 0; t < billings_.size(); ++t) {
      const PricedCall again = billings_[t].PriceAgain(call);
      if (!counted) continue;
      sums[t].charge += again.added.charge;
      sums[t].missing = sums[t].missing || again.missing;
    }
  }
  std::size_t tables() const { return billings_.size() + 1; }
  const SystemTotals& main() const { return main_; }
  /// The charge of table t (0 is DIALFEE.SET) for the system of main's total.
  TableSum Of(std::size_t t, const SystemTotals::Total& total) const {
    if (t == 0) return {total.charge, total.missing};
    // Every table sums the same records of the same period.
    return sums_[main_.PositionOf(total) * billings_.size() + t - 1];
  }

 private:
  SystemTotals main_;
  std::vector<HeldTableBilling> billings_;
  std::vector<TableSum> sums_;  ///< per system in main_'s order, per table
};

/// The lowest charge among the tables that hold the system, and the first table with it;
/// table -1 when none does.
struct Least {
  int table = -1;
  double charge = 0;
};

/// "offer.csv lacks 3 of the 15 called systems (41 calls); ...".
std::string LackingLine(const std::string& name, std::size_t lacking, std::size_t systems,
                        std::int64_t calls) {
  return name + " lacks " + std::to_string(lacking) + " of the " + std::to_string(systems) +
         " called systems (" + std::to_string(calls) + (calls == 1 ? " call" : " calls") +
         "); their calls are priced at the rate of the call before, as the report does";
}

}  // namespace

std::string CompareHeader(const std::vector<std::string>& files, CsvStyle style) {
  const char separator = CsvSeparator(style);
  std::string header = CsvHeader("address,system,calls,minutes,", style);
  AppendNameField(kCostTableFileName, separator, &header);
  for (const std::string& file : files) {
    header.push_back(separator);
    AppendNameField(file, separator, &header);
  }
  header += CsvHeader(",least,cheapest,missing\r\n", style);
  return header;
}

int RunCompareExport(const std::vector<std::string>& files, const ExportPeriod& period,
                     std::FILE* out, CsvStyle style) {
  HistoryReader reader;
  const std::string problem = OpenExportInputs(&reader);
  if (!problem.empty()) {
    PrintExportLines({ProgramMessage(problem)});
    return 1;
  }
  // Every file is read whole and checked before anything is written; each bad one says why.
  std::vector<std::vector<CostRecord>> tables(files.size());
  std::vector<std::string> problems;
  for (std::size_t i = 0; i < files.size(); ++i) {
    std::vector<std::string> lines;
    if (!ReadTariffFile(files[i], &tables[i], &lines)) {
      problems.insert(problems.end(), lines.begin(), lines.end());
    }
  }
  if (!problems.empty()) {
    PrintExportLines(problems);
    return 1;
  }

  Comparison comparison(tables, period);
  PriceForExport(&reader, &comparison);
  reader.Close();
  tables.clear();

  std::vector<std::string> names{kCostTableFileName};
  names.insert(names.end(), files.begin(), files.end());
  const std::size_t count = comparison.tables();
  const std::vector<const SystemTotals::Total*> ranked = comparison.main().Ranked();
  std::vector<double> sums(count, 0);
  std::vector<std::size_t> lacking(count, 0);
  std::vector<std::int64_t> lackingCalls(count, 0);
  std::int64_t calls = 0;
  std::int64_t seconds = 0;
  double leastSum = 0;

  const char separator = CsvSeparator(style);
  const auto field = [separator](std::string_view name) {
    std::string text;
    AppendNameField(name, separator, &text);
    return text;
  };
  std::string text(CsvStart(style));
  text += CompareHeader(files, style);
  const auto appendCommon = [&](CsvLine& line, const Least& least, const std::string& missing) {
    if (least.table < 0) {
      line.Word("").Word("");
    } else {
      line.Charge(least.charge).Word(field(names[static_cast<std::size_t>(least.table)]));
    }
    line.Word(field(missing)).End();
  };
  for (const SystemTotals::Total* total : ranked) {
    CsvLine line(&text, style);
    const HistoryRecord& first = comparison.main().FirstOf(*total);
    line.Word(NodeKey(first))
        .Text(first.systemName.View())
        .Int(total->calls)
        .Fixed(static_cast<double>(total->seconds) / 60.0, kMinuteDecimals);
    Least least;
    std::string missing;
    for (std::size_t t = 0; t < count; ++t) {
      const TableSum sum = comparison.Of(t, *total);
      line.Charge(sum.charge);
      sums[t] += sum.charge;
      if (sum.missing) {
        missing += (missing.empty() ? "" : ";") + names[t];
        ++lacking[t];
        lackingCalls[t] += total->calls;
        continue;
      }
      if (least.table < 0 || ShownCharge(sum.charge) < ShownCharge(least.charge)) {
        least.table = static_cast<int>(t);
        least.charge = sum.charge;
      }
    }
    if (least.table >= 0) leastSum += least.charge;
    calls += total->calls;
    seconds += total->seconds;
    appendCommon(line, least, missing);
    if (text.size() >= 64 * 1024) WriteExportText(&text, out);
  }

  CsvLine all(&text, style);
  all.Word("all").Word("").Int(calls).Fixed(static_cast<double>(seconds) / 60.0, kMinuteDecimals);
  Least cheapest;
  std::string missing;
  for (std::size_t t = 0; t < count; ++t) {
    all.Charge(sums[t]);
    if (lacking[t] > 0) {
      missing += (missing.empty() ? "" : ";") + names[t];
      continue;
    }
    if (cheapest.table < 0 || ShownCharge(sums[t]) < ShownCharge(cheapest.charge)) {
      cheapest.table = static_cast<int>(t);
      cheapest.charge = sums[t];
    }
  }
  all.Charge(leastSum).Word(
      field(cheapest.table < 0 ? std::string() : names[static_cast<std::size_t>(cheapest.table)]));
  all.Word(field(missing)).End();

  std::vector<std::string> lines;
  for (std::size_t t = 0; t < count; ++t) {
    if (lacking[t] == 0) continue;
    lines.push_back(
        ProgramMessage(LackingLine(names[t], lacking[t], ranked.size(), lackingCalls[t])));
  }
  PrintExportLines(lines);
  WriteExportText(&text, out);
  FinishExport(out);
  return 0;
}
