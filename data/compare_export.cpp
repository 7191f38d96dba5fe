// The history priced under several tariff tables in one pass, summed per system.
#include "data/compare_export.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

#include "core/block_reader.h"
#include "core/file_errors.h"
#include "core/files.h"
#include "core/processors.h"
#include "core/program_messages.h"
#include "costtable/cost_table.h"
#include "data/rates_csv.h"
#include "mailer/history.h"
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
  char text[kLongestChargeText];
  const char* end = WriteChargeText(charge, text);
  double shown = 0;
  std::from_chars(text, end, shown);
  return shown;
}

/// The charge of the calls of one system under one of the other tables.
struct TableSum {
  double charge = 0;
  bool missing = false;  ///< the table lacks the system
};

/// Some of the other tables pricing every record again in record order, each summed per
/// system of the period, held side by side so that one position finds them all. Positions
/// are those SystemTotals gives the same records: the order the systems came in the period.
class TablesPass {
 public:
  void AddTable(const std::vector<CostRecord>& table) {
    billings_.emplace_back(table, TheSettings());
  }
  /// The next record (its numbers are enough), and the position of its system, or
  /// SystemTotals::kNotCounted outside the period. Every table sees every record, in or
  /// out of the period: a missing system's call takes the rates of the call before,
  /// whenever that was.
  void Add(const HistoryRecord& record, std::size_t at) {
    PricedCall call;
    call.record = &record;
    TableSum* sums = nullptr;
    if (at != SystemTotals::kNotCounted) {
      if (sums_.size() < (at + 1) * billings_.size()) sums_.resize((at + 1) * billings_.size());
      sums = sums_.data() + at * billings_.size();
    }
    for (std::size_t t = 0; t < billings_.size(); ++t) {
      const PricedCall again = billings_[t].PriceAgain(call);
      if (sums == nullptr) continue;
      sums[t].charge += again.added.charge;
      sums[t].missing = sums[t].missing || again.missing;
    }
  }
  /// The sum of table t of this pass for the system at position at.
  TableSum Of(std::size_t at, std::size_t t) const { return sums_[at * billings_.size() + t]; }

 private:
  std::vector<HeldTableBilling> billings_;
  std::vector<TableSum> sums_;  ///< per position, per table
};

/// The positions of the systems of the period in the order they came, as SystemTotals gives
/// them, for a thread that sums beside the report's pass: open addressing in one array of
/// key and position, so that a probe touches one slot; kept at most half full.
class Positions {
 public:
  Positions() : slots_(kFirstSlots), mask_(kFirstSlots - 1) {}
  std::size_t Find(std::uint64_t key) {
    for (std::size_t at = SlotOf(key);; at = (at + 1) & mask_) {
      const Slot& slot = slots_[at];
      if (slot.position < 0) return Add(key, at);
      if (slot.key == key) return static_cast<std::size_t>(slot.position);
    }
  }

 private:
  static constexpr std::size_t kFirstSlots = 4096;
  struct Slot {
    std::uint64_t key = 0;
    std::int64_t position = -1;  ///< -1: a free slot
  };
  std::size_t SlotOf(std::uint64_t key) const {
    return static_cast<std::size_t>((key * RateIndex::kMultiplier) >> 32) & mask_;
  }
  [[gnu::noinline]] std::size_t Add(std::uint64_t key, std::size_t at) {
    const std::size_t position = count_++;
    slots_[at] = {key, static_cast<std::int64_t>(position)};
    if (2 * count_ > slots_.size()) {
      std::vector<Slot> slots(2 * slots_.size());
      slots.swap(slots_);
      mask_ = slots_.size() - 1;
      for (const Slot& old : slots) {
        if (old.position < 0) continue;
        std::size_t to = SlotOf(old.key);
        while (slots_[to].position >= 0) to = (to + 1) & mask_;
        slots_[to] = old;
      }
    }
    return position;
  }

  std::vector<Slot> slots_;
  std::size_t mask_;
  std::size_t count_ = 0;
};

/// A TablesPass over a history read on a thread of its own, through a descriptor of its
/// own in blocks (no read-ahead: its memory stays one block), the same records as the
/// report's pass. Nothing in it ends the program: what failed is kept for the caller.
class TablesThread {
 public:
  TablesThread(std::string path, std::int64_t records, const ExportPeriod& period,
               const std::atomic<bool>& stop)
      : path_(std::move(path)), records_(records), period_(period), stop_(stop) {}
  TablesPass& pass() { return pass_; }
  /// False when no thread could be made.
  bool Start() {
    started_ = pthread_create(&thread_, nullptr, &TablesThread::Run, this) == 0;
    ran_ = started_;
    return started_;
  }
  void Join() {
    if (started_) pthread_join(thread_, nullptr);
    started_ = false;
  }
  /// After Join: ends the program as the report's pass would have, when the history could
  /// not be opened or read, or held fewer records than the pass read (priced). Nothing for
  /// a thread that could not be made (the pass priced its tables).
  void EndOnFailure(std::int64_t priced) {
    if (!ran_) return;
    if (openCode_ != 0) UnexpectedFileError(openCode_, path_, OpenFailureReason(path_, openCode_));
    if (reader_.readError() != 0) reader_.EndWithReadError();
    if (priced_ != priced) UnexpectedFileError(kReadError, path_, "ends in a partial record");
  }

 private:
  static void* Run(void* self) {
    static_cast<TablesThread*>(self)->ReadAndPrice();
    return nullptr;
  }
  void ReadAndPrice() {
    openCode_ = reader_.Open(path_);
    if (openCode_ != 0) return;
    reader_.KeepReadErrors();
    reader_.StopAfter(static_cast<std::uint64_t>(records_) * kHistoryRecordSize);
    Positions positions;
    HistoryRecord record;
    const bool everyDate = !period_.hasFrom && !period_.hasTo;
    const auto price = [&](const std::uint8_t* bytes) {
      DecodeHistoryNumbers(bytes, &record);
      std::size_t at = SystemTotals::kNotCounted;
      if (everyDate || period_.Contains(record)) {
        at = positions.Find(PackedNodeNumbers(NodeNumbersOf(record)));
      }
      pass_.Add(record, at);
      ++priced_;
    };
    // A record that straddles two blocks is put together here.
    std::uint8_t straddling[kHistoryRecordSize];
    std::size_t held = 0;
    while (!stop_.load(std::memory_order_relaxed)) {
      const std::string_view block = reader_.Peek();
      if (block.empty()) break;
      const auto* bytes = reinterpret_cast<const std::uint8_t*>(block.data());
      std::size_t left = block.size();
      reader_.Consume(block.size());
      if (held > 0) {
        const std::size_t take = std::min(kHistoryRecordSize - held, left);
        std::memcpy(straddling + held, bytes, take);
        held += take;
        bytes += take;
        left -= take;
        if (held < kHistoryRecordSize) continue;
        price(straddling);
        held = 0;
      }
      for (; left >= kHistoryRecordSize; bytes += kHistoryRecordSize, left -= kHistoryRecordSize) {
        price(bytes);
      }
      std::memcpy(straddling, bytes, left);
      held = left;
    }
  }

  const std::string path_;
  const std::int64_t records_;
  const ExportPeriod& period_;
  const std::atomic<bool>& stop_;
  TablesPass pass_;
  BlockReader reader_;
  pthread_t thread_{};
  bool started_ = false;  ///< running, not yet joined
  bool ran_ = false;      ///< was started
  int openCode_ = 0;
  std::int64_t priced_ = 0;
};

/// The threads of a comparison, stopped and joined however the caller's frame is left.
struct TablesThreads {
  std::atomic<bool> stop{false};
  std::vector<std::unique_ptr<TablesThread>> threads;
  void JoinAll() {
    for (const std::unique_ptr<TablesThread>& thread : threads) thread->Join();
  }
  ~TablesThreads() {
    stop.store(true, std::memory_order_relaxed);
    JoinAll();
  }
};

/// The report's pass, summed per system under DIALFEE.SET as --systems sums (SystemTotals),
/// telling the passes of the tables priced here (not on a thread) of every record.
class Comparison : public PassObserver {
 public:
  Comparison(const ExportPeriod& period, std::vector<TablesPass*> here)
      : main_(period), here_(std::move(here)) {}
  void Priced(const PricedCall& call) override {
    const std::size_t at = main_.Add(call);
    for (TablesPass* pass : here_) pass->Add(*call.record, at);
  }
  SystemTotals& main() { return main_; }
  bool pricesHere() const { return !here_.empty(); }

 private:
  SystemTotals main_;
  std::vector<TablesPass*> here_;
};

/// Threads for the passes of tables: one per table beside the report's pass where the
/// processors the run may use allow, fewer where they do not (each then prices several
/// tables), none on one processor.
int ThreadsFor(std::size_t tables) {
  const std::size_t beside = static_cast<std::size_t>(UsableProcessors() - 1);
  return static_cast<int>(std::min(tables, beside));
}

/// The lowest charge among the tables that hold the system, and the first table with it;
/// table -1 when none does.
struct Least {
  int table = -1;
  double charge = 0;
  double shown = 0;  ///< ShownCharge(charge)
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
                     std::FILE* out, CsvStyle style, int threads) {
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

  // The tables are dealt out to the passes in turn; each pass prices its tables on a thread
  // of its own, or here, in the report's pass, where no thread is to be had.
  const int threadCount = threads < 0 ? ThreadsFor(files.size()) : threads;
  const std::size_t passCount =
      threadCount > 0 ? std::min(files.size(), static_cast<std::size_t>(threadCount)) : 1;
  TablesThreads beside;
  std::vector<TablesPass> here;
  here.reserve(passCount);
  std::vector<TablesPass*> passes;
  std::vector<TablesPass*> pricedHere;
  for (std::size_t p = 0; p < passCount; ++p) {
    TablesPass* pass = nullptr;
    if (threadCount > 0) {
      beside.threads.push_back(std::make_unique<TablesThread>(
          HistoryFilePath(), reader.recordCount(), period, beside.stop));
      pass = &beside.threads.back()->pass();
    } else {
      pass = &here.emplace_back();
    }
    for (std::size_t t = p; t < tables.size(); t += passCount) pass->AddTable(tables[t]);
    passes.push_back(pass);
  }
  for (std::size_t p = 0; p < passCount; ++p) {
    if (threadCount == 0 || !beside.threads[p]->Start()) pricedHere.push_back(passes[p]);
  }
  Comparison comparison(period, pricedHere);
  if (comparison.pricesHere()) {
    PriceForExport(&reader, &comparison);
  } else {
    PriceForExport(&reader, &comparison.main());
  }
  beside.JoinAll();
  for (const std::unique_ptr<TablesThread>& thread : beside.threads) {
    thread->EndOnFailure(reader.recordsRead());
  }
  reader.Close();
  tables.clear();

  std::vector<std::string> names{kCostTableFileName};
  names.insert(names.end(), files.begin(), files.end());
  const std::size_t count = files.size() + 1;
  const SystemTotals& totals = comparison.main();
  // The charge of table t (0 is DIALFEE.SET) for the system of one of main's totals.
  const auto sumOf = [&](std::size_t t, const SystemTotals::Total& total) {
    if (t == 0) return TableSum{total.charge, total.missing};
    return passes[(t - 1) % passCount]->Of(totals.PositionOf(total), (t - 1) / passCount);
  };
  const std::vector<const SystemTotals::Total*> ranked = totals.Ranked();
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
  std::vector<std::string> nameFields;
  for (const std::string& name : names) nameFields.push_back(field(name));
  std::string text(CsvStart(style));
  text += CompareHeader(files, style);
  const auto appendCommon = [&](CsvLine& line, const Least& least, const std::string& missing) {
    if (least.table < 0) {
      line.Word("").Word("");
    } else {
      line.Charge(least.charge).Word(nameFields[static_cast<std::size_t>(least.table)]);
    }
    line.Word(field(missing)).End();
  };
  for (const SystemTotals::Total* total : ranked) {
    CsvLine line(&text, style);
    const HistoryRecord& first = totals.FirstOf(*total);
    line.Word(NodeKey(first))
        .Text(first.systemName.View())
        .Int(total->calls)
        .Fixed(static_cast<double>(total->seconds) / 60.0, kMinuteDecimals);
    Least least;
    std::string missing;
    for (std::size_t t = 0; t < count; ++t) {
      const TableSum sum = sumOf(t, *total);
      line.Charge(sum.charge);
      sums[t] += sum.charge;
      if (sum.missing) {
        missing += (missing.empty() ? "" : ";") + names[t];
        ++lacking[t];
        lackingCalls[t] += total->calls;
        continue;
      }
      const double shown = ShownCharge(sum.charge);
      if (least.table < 0 || shown < least.shown) least = {static_cast<int>(t), sum.charge, shown};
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
    const double shown = ShownCharge(sums[t]);
    if (cheapest.table < 0 || shown < cheapest.shown)
      cheapest = {static_cast<int>(t), sums[t], shown};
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
