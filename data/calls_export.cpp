// The records of the report's pricing pass as CSV: a row per record, per system or per date.
#include "data/calls_export.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <map>
#include <vector>

#include "config/settings_file.h"
#include "core/dospath.h"
#include "core/files.h"
#include "core/program_messages.h"
#include "data/rates_csv.h"
#include "mailer/history.h"
#include "run/halt_reason.h"
#include "run/run_state.h"
#include "screen/colours.h"

namespace {

constexpr std::string_view kCallsHeader =
    "date,time,address,system,seconds,period,rate,charge,sent,received,missing,call\r\n";
constexpr std::string_view kSystemsHeader =
    "address,system,calls,minutes,charge,missing,start_units,total\r\n";
constexpr std::string_view kDaysHeader =
    "date,calls,day_seconds,night_seconds,day_charge,night_charge,sent,received,start_units,"
    "total\r\n";
constexpr std::size_t kFlushSize = 64 * 1024;
constexpr int kMinuteDecimals = 2;

void AppendPadded(unsigned value, int width, std::string* out) {
  char digits[8];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  for (auto length = result.ptr - digits; length < width; ++length) out->push_back('0');
  out->append(digits, result.ptr);
}

/// 1998-03-05.
std::string DateField(const Date& date) {
  std::string text;
  AppendPadded(date.year, 4, &text);
  text.push_back('-');
  AppendPadded(date.month, 2, &text);
  text.push_back('-');
  AppendPadded(date.day, 2, &text);
  return text;
}

Date DateOf(const HistoryRecord& r) { return Date{r.day, r.month, r.year}; }

/// --calls: each record's row as the pass prices it, written in large blocks.
class CallRows : public PassObserver {
 public:
  CallRows(const ExportPeriod& period, CsvStyle style, std::FILE* out)
      : period_(period), style_(style), out_(out) {
    text_.reserve(2 * kFlushSize);
  }
  void Priced(const PricedCall& call) override {
    if (!period_.Contains(*call.record)) return;
    AppendCallRow(call, &rates_, &text_, style_);
    if (text_.size() >= kFlushSize) WriteExportText(&text_, out_);
  }
  void Finish() { WriteExportText(&text_, out_); }

 private:
  const ExportPeriod& period_;
  CsvStyle style_;
  std::FILE* out_;
  std::string text_;
  RateTexts rates_;
};

void AppendSystemRow(const SystemTotals::Total& total, const HistoryRecord& first,
                     double startUnitCost, CsvStyle style, std::string* out) {
  const double startUnits = static_cast<double>(total.calls) * startUnitCost;
  CsvLine(out, style)
      .Word(NodeKey(first))
      .Text(first.systemName.View())
      .Int(total.calls)
      .Fixed(static_cast<double>(total.seconds) / 60.0, kMinuteDecimals)
      .Charge(total.charge)
      .Word(total.missing ? "yes" : "no")
      .Charge(startUnits)
      .Charge(total.charge + startUnits)
      .End();
}

/// --days: the records summed per date.
class DayTotals : public PassObserver {
 public:
  struct Total {
    Date date;
    std::int64_t calls = 0;
    DayNightSums<std::int64_t> sums;
    std::int64_t sent = 0;
    std::int64_t received = 0;
  };

  explicit DayTotals(const ExportPeriod& period) : period_(period) {}

  void Priced(const PricedCall& call) override {
    const HistoryRecord& r = *call.record;
    if (!period_.Contains(r)) return;
    const Date date = DateOf(r);
    auto [at, added] = totals_.try_emplace(DateOrder(date));
    Total& total = at->second;
    if (added) total.date = date;
    total.calls += call.isCall ? 1 : 0;
    total.sums.Add(call.added);
    total.sent += r.sentBytes;
    total.received += r.receivedBytes;
  }

  void AppendRows(double startUnitCost, CsvStyle style, std::string* out) const {
    for (const auto& [order, t] : totals_) {
      const double startUnits = static_cast<double>(t.calls) * startUnitCost;
      CsvLine(out, style)
          .Word(DateField(t.date))
          .Int(t.calls)
          .Int(t.sums.daySeconds)
          .Int(t.sums.nightSeconds)
          .Charge(t.sums.dayCharge)
          .Charge(t.sums.nightCharge)
          .Int(t.sent)
          .Int(t.received)
          .Charge(startUnits)
          .Charge(t.sums.dayCharge + t.sums.nightCharge + startUnits)
          .End();
    }
  }

 private:
  const ExportPeriod& period_;
  std::map<std::uint64_t, Total> totals_;  // in date order
};

/// Why a file the export reads cannot be read whole as records of recordSize bytes; empty
/// when it can. An empty file is refused unless emptyIsWhole.
std::string RecordFileProblem(std::string_view dosName, std::size_t recordSize, bool emptyIsWhole) {
  const std::string path = ResolvePath(dosName);
  int fd = -1;
  if (OpenRegularFile(path, O_RDONLY, &fd) != 0) return FileProblem(dosName);
  struct stat info {};
  const bool statted = fstat(fd, &info) == 0;
  ::close(fd);
  if (!statted) return FileProblem(dosName);
  const auto size = static_cast<long long>(info.st_size);
  if ((size == 0 && !emptyIsWhole) || size % static_cast<long long>(recordSize) != 0) {
    return ShownPath(dosName) + ": " + RecordCountReason(size, recordSize);
  }
  return "";
}

/// Tells the observer of every record as this table prices it instead of DIALFEE.SET.
class PricedUnder : public PassObserver {
 public:
  PricedUnder(HeldTableBilling* billing, PassObserver* next) : billing_(billing), next_(next) {}
  void Priced(const PricedCall& call) override { next_->Priced(billing_->PriceAgain(call)); }

 private:
  HeldTableBilling* billing_;
  PassObserver* next_;
};

}  // namespace

SystemTotals::SystemTotals(const ExportPeriod& period) : period_(period) {}

void SystemTotals::Priced(const PricedCall& call) {
  if (!period_.Contains(*call.record)) return;
  const std::uint64_t key = PackedNodeNumbers(NodeNumbersOf(*call.record));
  auto [at, added] = totals_.try_emplace(key);
  Total& total = at->second;
  if (added) {
    total.first = *call.record;
    total.key = key;
  }
  total.calls += call.isCall ? 1 : 0;
  total.seconds += call.added.seconds;
  total.charge += call.added.charge;
  total.missing = total.missing || call.missing;
}

std::vector<const SystemTotals::Total*> SystemTotals::Ranked() const {
  std::vector<const Total*> ranked;
  for (const auto& entry : totals_) ranked.push_back(&entry.second);
  std::stable_sort(ranked.begin(), ranked.end(),
                   [](const Total* a, const Total* b) { return a->charge > b->charge; });
  return ranked;
}

std::string OpenExportInputs(HistoryReader* reader) {
  if (!FileExists(kConfigFileName)) return FileProblem(kConfigFileName);
  if (SettingsFileIsTooOld()) {
    return ShownPath(kConfigFileName) + ": older than version 0.105; run dialfee to configure";
  }
  LoadSettings();
  // A missing table would be created by the lookup; a missing history is the report's
  // halt. Neither is done here: the export reads and never writes. What would end the pass
  // (a file that cannot be opened, a torn record) is found here, before the first byte.
  if (!FileExists(HistoryFileName())) return FileProblem(HistoryFileName());
  if (!FileExists(kCostTableFileName)) {
    return FileProblem(kCostTableFileName) + " (Calculate makes it)";
  }
  std::string problem = RecordFileProblem(HistoryFileName(), kHistoryRecordSize, false);
  if (problem.empty()) problem = RecordFileProblem(kCostTableFileName, kCostRecordSize, true);
  if (!problem.empty()) return problem;
  reader->OpenForPass(HistoryFilePath());
  return "";
}

void PriceForExport(HistoryReader* reader, PassObserver* observer) {
  ProgressBar bar(2, 2, kBlue, kBlack);  // drawn into the screen's buffer, which is never shown
  // The report's pass over the calls; the log is not read, so no log counts join it.
  PriceCalls(reader, RateSource::kCarryOver, RecordFilter{}, &bar, observer);
}

void PrintExportLines(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) std::fprintf(stderr, "%s\n", PrintableLine(line).c_str());
}

bool ExportPeriod::Contains(const HistoryRecord& record) const {
  const std::uint64_t date = DateOrder(DateOf(record));
  return (!hasFrom || date >= DateOrder(from)) && (!hasTo || date <= DateOrder(to));
}

std::string_view ExportHeader(ExportKind kind) {
  switch (kind) {
    case ExportKind::kCalls:
      return kCallsHeader;
    case ExportKind::kSystems:
      return kSystemsHeader;
    case ExportKind::kDays:
      return kDaysHeader;
  }
  return kCallsHeader;
}

void AppendCallRow(const PricedCall& call, RateTexts* rates, std::string* out, CsvStyle style) {
  const HistoryRecord& r = *call.record;
  std::string time;
  AppendPadded(r.hour, 2, &time);
  time.push_back(':');
  AppendPadded(r.minute, 2, &time);
  CsvLine(out, style)
      .Word(DateField(DateOf(r)))
      .Word(time)
      .Word(NodeKey(r))
      .Text(r.systemName.View())
      .Int(call.added.seconds)
      .Word(call.added.dayCall ? "day" : "night")
      .Number(rates->Of(call.added.rate))
      .Charge(call.added.charge)
      .Int(r.sentBytes)
      .Int(r.receivedBytes)
      .Word(call.missing ? "yes" : "no")
      .Word(call.isCall ? "yes" : "no")
      .End();
}

int RunCallsExport(ExportKind kind, const ExportPeriod& period, std::FILE* out, CsvStyle style,
                   const std::string& tableFile) {
  HistoryReader reader;
  const std::string problem = OpenExportInputs(&reader);
  if (!problem.empty()) {
    std::fprintf(stderr, "%s\n", PrintableLine(ProgramMessage(problem)).c_str());
    return 1;
  }
  std::vector<CostRecord> table;
  if (!tableFile.empty()) {
    std::vector<std::string> problems;
    if (!ReadTariffFile(tableFile, &table, &problems)) {
      PrintExportLines(problems);
      return 1;
    }
  }
  HeldTableBilling billing(table, TheSettings());
  const double startUnitCost = TheSettings().startUnitCost;

  std::string text(CsvStart(style));
  text += CsvHeader(ExportHeader(kind), style);
  WriteExportText(&text, out);
  // Under --table the pass's records are priced again by the table and the rows summed from
  // those.
  const auto price = [&](PassObserver* observer) {
    PricedUnder under(&billing, observer);
    PriceForExport(&reader, tableFile.empty() ? observer : &under);
  };
  if (kind == ExportKind::kCalls) {
    CallRows rows(period, style, out);
    price(&rows);
    rows.Finish();
  } else if (kind == ExportKind::kSystems) {
    SystemTotals totals(period);
    price(&totals);
    for (const SystemTotals::Total* total : totals.Ranked()) {
      AppendSystemRow(*total, totals.FirstOf(*total), startUnitCost, style, &text);
    }
  } else {
    DayTotals totals(period);
    price(&totals);
    totals.AppendRows(startUnitCost, style, &text);
  }
  WriteExportText(&text, out);
  reader.Close();
  FinishExport(out);
  return 0;
}
