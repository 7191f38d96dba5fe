// The calls of the report's pricing pass as CSV: a row per call, or a row per system.
#include "report/calls_export.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <map>
#include <vector>

#include "config/settings_file.h"
#include "core/dospath.h"
#include "core/process.h"
#include "mailer/history.h"
#include "run/halt_reason.h"
#include "run/run_state.h"
#include "screen/colours.h"
#include "screen/cp437_map.h"

namespace {

constexpr std::string_view kCallsHeader =
    "date,time,address,system,seconds,period,rate,charge,sent,received,missing\r\n";
constexpr std::string_view kSystemsHeader = "address,system,calls,minutes,charge,missing\r\n";
constexpr std::string_view kCrLf = "\r\n";
constexpr std::size_t kFlushSize = 64 * 1024;

void AppendNumber(long long value, std::string* out) {
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  out->append(digits, result.ptr);
}

void AppendPadded(unsigned value, int width, std::string* out) {
  char digits[8];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  for (auto length = result.ptr - digits; length < width; ++length) out->push_back('0');
  out->append(digits, result.ptr);
}

void AppendAddress(const HistoryRecord& r, std::string* out) {
  AppendNumber(r.zone, out);
  out->push_back(':');
  AppendNumber(r.net, out);
  out->push_back('/');
  AppendNumber(r.node, out);
  out->push_back('.');
  AppendNumber(r.point, out);
}

/// Writes what was gathered to out; a failed write is a write error.
void WriteOut(std::string* text, std::FILE* out) {
  if (!text->empty() && std::fwrite(text->data(), 1, text->size(), out) != text->size()) {
    UnexpectedFileError(kWriteError, "/dev/stdout", "cannot be written: " + ErrnoText(errno));
  }
  text->clear();
}

/// --calls: each call's row as the pass prices it, written in large blocks.
class CallRows : public PassObserver {
 public:
  explicit CallRows(std::FILE* out) : out_(out) { text_.reserve(2 * kFlushSize); }
  void Priced(const PricedCall& call) override {
    if (!call.isCall) return;
    AppendCallRow(call, &text_);
    if (text_.size() >= kFlushSize) WriteOut(&text_, out_);
  }
  void Finish() { WriteOut(&text_, out_); }

 private:
  std::FILE* out_;
  std::string text_;
};

/// --systems: the calls summed per address.
class SystemTotals : public PassObserver {
 public:
  struct Total {
    HistoryRecord first;  ///< the system's first call: its address and name
    std::int64_t calls = 0;
    std::int64_t seconds = 0;
    double charge = 0;
    bool missing = false;
  };

  void Priced(const PricedCall& call) override {
    if (!call.isCall) return;
    const std::uint64_t key = PackedNodeNumbers(NodeNumbersOf(*call.record));
    auto [at, added] = totals_.try_emplace(key);
    Total& total = at->second;
    if (added) total.first = *call.record;
    total.calls += 1;
    total.seconds += call.added.seconds;
    total.charge += call.added.charge;
    total.missing = total.missing || call.missing;
  }

  /// Highest charge first; equal charges by address.
  std::vector<const Total*> Ranked() const {
    std::vector<std::pair<std::uint64_t, const Total*>> order;
    for (const auto& [key, total] : totals_) order.emplace_back(key, &total);
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) {
      return a.second->charge > b.second->charge;
    });
    std::vector<const Total*> ranked;
    for (const auto& entry : order) ranked.push_back(entry.second);
    return ranked;
  }

 private:
  std::map<std::uint64_t, Total> totals_;  // by address, so that ties keep that order
};

void AppendSystemRow(const SystemTotals::Total& total, std::string* out) {
  AppendAddress(total.first, out);
  out->push_back(',');
  AppendCsvText(total.first.systemName.View(), out);
  out->push_back(',');
  AppendNumber(total.calls, out);
  out->push_back(',');
  AppendShortest(static_cast<double>(total.seconds) / 60.0, out);
  out->push_back(',');
  AppendShortest(total.charge, out);
  out->append(total.missing ? ",yes" : ",no");
  out->append(kCrLf);
}

/// The reason the export cannot run, for standard error; empty when it can.
std::string ProblemBeforeThePass() {
  if (!FileExists(kConfigFileName)) return FileProblem(kConfigFileName);
  if (SettingsFileIsTooOld()) {
    return ShownPath(kConfigFileName) + ": older than version 0.105; run dialfee to configure";
  }
  return "";
}

}  // namespace

std::string_view ExportHeader(ExportKind kind) {
  return kind == ExportKind::kCalls ? kCallsHeader : kSystemsHeader;
}

void AppendCsvText(std::string_view cp437, std::string* out) {
  // Every byte becomes its PC glyph, control bytes too, so no line end reaches the field.
  const bool quoted = cp437.find_first_of(",\"") != std::string_view::npos;
  if (quoted) out->push_back('"');
  for (char c : cp437) {
    if (c == '"') out->push_back('"');
    AppendCp437AsUtf8(static_cast<std::uint8_t>(c), out);
  }
  if (quoted) out->push_back('"');
}

void AppendShortest(double value, std::string* out) {
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, value);
  out->append(text, result.ptr);
}

void AppendCallRow(const PricedCall& call, std::string* out) {
  const HistoryRecord& r = *call.record;
  AppendPadded(r.year, 4, out);
  out->push_back('-');
  AppendPadded(r.month, 2, out);
  out->push_back('-');
  AppendPadded(r.day, 2, out);
  out->push_back(',');
  AppendPadded(r.hour, 2, out);
  out->push_back(':');
  AppendPadded(r.minute, 2, out);
  out->push_back(',');
  AppendAddress(r, out);
  out->push_back(',');
  AppendCsvText(r.systemName.View(), out);
  out->push_back(',');
  AppendNumber(call.added.seconds, out);
  out->append(call.added.dayCall ? ",day," : ",night,");
  AppendShortest(call.added.rate, out);
  out->push_back(',');
  AppendShortest(call.added.charge, out);
  out->push_back(',');
  AppendNumber(r.sentBytes, out);
  out->push_back(',');
  AppendNumber(r.receivedBytes, out);
  out->append(call.missing ? ",yes" : ",no");
  out->append(kCrLf);
}

int RunCallsExport(ExportKind kind, std::FILE* out) {
  std::string problem = ProblemBeforeThePass();
  if (problem.empty()) {
    LoadSettings();
    // A missing table would be created by the lookup; a missing history is the report's
    // halt. Neither is done here: the export reads and never writes.
    if (!FileExists(HistoryFileName())) {
      problem = FileProblem(HistoryFileName());
    } else if (!FileExists(kCostTableFileName)) {
      problem = FileProblem(kCostTableFileName) + " (Calculate makes it)";
    }
  }
  if (!problem.empty()) {
    std::fprintf(stderr, "%s\n", PrintableLine(ProgramMessage(problem)).c_str());
    return 1;
  }

  std::string text(ExportHeader(kind));
  WriteOut(&text, out);
  HistoryReader reader;
  reader.OpenForPass(HistoryFilePath());
  ProgressBar bar(2, 2, kBlue, kBlack);  // drawn into the screen's buffer, which is never shown
  if (kind == ExportKind::kCalls) {
    CallRows rows(out);
    PriceHistory(&reader, RateSource::kCarryOver, RecordFilter{}, &bar, LogCounts{}, &rows);
    rows.Finish();
  } else {
    SystemTotals totals;
    PriceHistory(&reader, RateSource::kCarryOver, RecordFilter{}, &bar, LogCounts{}, &totals);
    for (const SystemTotals::Total* total : totals.Ranked()) AppendSystemRow(*total, &text);
    WriteOut(&text, out);
  }
  reader.Close();
  if (std::fflush(out) != 0) {
    UnexpectedFileError(kWriteError, "/dev/stdout", "cannot be written: " + ErrnoText(errno));
  }
  return 0;
}
