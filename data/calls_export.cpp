// The records of the report's pricing pass as CSV: a row per record, per system or per date.
#include "data/calls_export.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <map>
#include <vector>

#include "config/settings_file.h"
#include "core/dospath.h"
#include "core/file_errors.h"
#include "core/program_messages.h"
#include "mailer/history.h"
#include "run/halt_reason.h"
#include "run/run_state.h"
#include "screen/colours.h"

namespace {

constexpr std::string_view kCallsHeader =
    "date,time,address,system,seconds,period,rate,charge,sent,received,missing,call\r\n";
constexpr std::string_view kSystemsHeader = "address,system,calls,minutes,charge,missing\r\n";
constexpr std::string_view kDaysHeader =
    "date,calls,day_seconds,night_seconds,day_charge,night_charge,sent,received\r\n";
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

/// --systems: the records summed per address.
class SystemTotals : public PassObserver {
 public:
  struct Total {
    HistoryRecord first;  ///< the system's first record: its address and name
    std::int64_t calls = 0;
    std::int64_t seconds = 0;
    double charge = 0;
    bool missing = false;
  };

  explicit SystemTotals(const ExportPeriod& period) : period_(period) {}

  void Priced(const PricedCall& call) override {
    if (!period_.Contains(*call.record)) return;
    const std::uint64_t key = PackedNodeNumbers(NodeNumbersOf(*call.record));
    auto [at, added] = totals_.try_emplace(key);
    Total& total = at->second;
    if (added) total.first = *call.record;
    total.calls += call.isCall ? 1 : 0;
    total.seconds += call.added.seconds;
    total.charge += call.added.charge;
    total.missing = total.missing || call.missing;
  }

  /// Highest charge first; equal charges by address.
  std::vector<const Total*> Ranked() const {
    std::vector<const Total*> ranked;
    for (const auto& entry : totals_) ranked.push_back(&entry.second);
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const Total* a, const Total* b) { return a->charge > b->charge; });
    return ranked;
  }

 private:
  const ExportPeriod& period_;
  std::map<std::uint64_t, Total> totals_;  // by address, so that ties keep that order
};

void AppendSystemRow(const SystemTotals::Total& total, CsvStyle style, std::string* out) {
  CsvLine(out, style)
      .Word(NodeKey(total.first))
      .Text(total.first.systemName.View())
      .Int(total.calls)
      .Fixed(static_cast<double>(total.seconds) / 60.0, kMinuteDecimals)
      .Charge(total.charge)
      .Word(total.missing ? "yes" : "no")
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

  void AppendRows(CsvStyle style, std::string* out) const {
    for (const auto& [order, t] : totals_) {
      CsvLine(out, style)
          .Word(DateField(t.date))
          .Int(t.calls)
          .Int(t.sums.daySeconds)
          .Int(t.sums.nightSeconds)
          .Charge(t.sums.dayCharge)
          .Charge(t.sums.nightCharge)
          .Int(t.sent)
          .Int(t.received)
          .End();
    }
  }

 private:
  const ExportPeriod& period_;
  std::map<std::uint64_t, Total> totals_;  // in date order
};

/// The reason the export cannot run, for standard error; empty when it can.
std::string ProblemBeforeThePass() {
  if (!FileExists(kConfigFileName)) return FileProblem(kConfigFileName);
  if (SettingsFileIsTooOld()) {
    return ShownPath(kConfigFileName) + ": older than version 0.105; run dialfee to configure";
  }
  LoadSettings();
  // A missing table would be created by the lookup; a missing history is the report's
  // halt. Neither is done here: the export reads and never writes.
  if (!FileExists(HistoryFileName())) return FileProblem(HistoryFileName());
  if (!FileExists(kCostTableFileName)) {
    return FileProblem(kCostTableFileName) + " (Calculate makes it)";
  }
  return "";
}

}  // namespace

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

void WriteExportText(std::string* text, std::FILE* out) {
  if (!text->empty() && std::fwrite(text->data(), 1, text->size(), out) != text->size()) {
    UnexpectedFileError(kWriteError, "/dev/stdout", "cannot be written: " + ErrnoText(errno));
  }
  text->clear();
}

void FinishExport(std::FILE* out) {
  if (std::fflush(out) != 0) {
    UnexpectedFileError(kWriteError, "/dev/stdout", "cannot be written: " + ErrnoText(errno));
  }
}

int RunCallsExport(ExportKind kind, const ExportPeriod& period, std::FILE* out, CsvStyle style) {
  const std::string problem = ProblemBeforeThePass();
  if (!problem.empty()) {
    std::fprintf(stderr, "%s\n", PrintableLine(ProgramMessage(problem)).c_str());
    return 1;
  }

  std::string text(CsvStart(style));
  text += CsvHeader(ExportHeader(kind), style);
  WriteExportText(&text, out);
  HistoryReader reader;
  reader.OpenForPass(HistoryFilePath());
  ProgressBar bar(2, 2, kBlue, kBlack);  // drawn into the screen's buffer, which is never shown
  // The report's pass over the calls; the log is not read, so no log counts join it.
  const auto price = [&](PassObserver* observer) {
    PriceCalls(&reader, RateSource::kCarryOver, RecordFilter{}, &bar, observer);
  };
  if (kind == ExportKind::kCalls) {
    CallRows rows(period, style, out);
    price(&rows);
    rows.Finish();
  } else if (kind == ExportKind::kSystems) {
    SystemTotals totals(period);
    price(&totals);
    for (const SystemTotals::Total* total : totals.Ranked()) AppendSystemRow(*total, style, &text);
  } else {
    DayTotals totals(period);
    price(&totals);
    totals.AppendRows(style, &text);
  }
  WriteExportText(&text, out);
  reader.Close();
  FinishExport(out);
  return 0;
}
