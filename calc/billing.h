// How a call is billed: the rates it gets (found in the cost table, entered when its system
// is registered, or carried over from the call before), the weekday with reduced charge,
// and the one priced pass over the history that Calculate and the report engine share. The
// day/night rule, pricing and the derived values are calc/pricing.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "calc/pricing.h"
#include "core/calendar.h"
#include "costtable/cost_table.h"
#include "history/history_file.h"
#include "history/history_record.h"
#include "run/run_state.h"
#include "screen/progress_bar.h"

/// What a pass does with a call whose system is not in the cost table.
enum class RateSource {
  /// Calculate: registers the system with the rates the user enters (the first record of
  /// the history too) and prices the call with them.
  kRegister,
  /// The report engine: lists the call in unregisteredCalls, clears costTableComplete and
  /// prices it with the rates of the call before (0 for the first).
  kCarryOver,
};

/// True when the call falls on the weekday with reduced charge (0 Monday to 6 Sunday; 7 or
/// more is none). A call whose date is not valid by DateIsValid of its PaddedDateText
/// never does.
bool OnReducedDay(const HistoryRecord& record, unsigned reducedDay);

/// The rates of a pass's calls, given one by one in file order, looked up in the index it is
/// given (TheRateIndex()). Made at the start of a pass: its first lookup checks the cost
/// table against the file.
class CallBilling {
 public:
  CallBilling(RateSource source, RateIndex& index, unsigned reducedDay);
  /// The day and night rate of the call, of which only the numbers are decoded
  /// (DecodeHistoryNumbers): bytes are its record's kHistoryRecordSize bytes, decoded whole
  /// only when its system is not in the table. On the reduced day a call is billed the whole
  /// day at its system's night rate, and counted: a system found in the table, and one that
  /// Calculate registers for the call. Inline, for the pass's loop.
  Rates RatesOf(const NodeNumbers& numbers, Date date, const std::uint8_t* bytes) {
    lastMissing_ = false;
    const Rates* found = index_.LookUp(numbers, creator_);
    if (found == nullptr) return Missing(bytes);
    return Billed(*found, date);
  }
  std::int32_t reducedDayCalls() const { return reducedDayCalls_; }
  /// The last call's system was not in the table (it was registered or listed).
  bool lastMissing() const { return lastMissing_; }

 private:
  /// Whether the call's date is the reduced day, worked out once per date: the calls of a
  /// day follow one another in the history.
  bool OnReducedDay(Date date) {
    const std::uint64_t packed = DateOrder(date);
    if (packed != date_) {
      date_ = packed;
      dateIsReduced_ = ReducedDayOf(date);
    }
    return dateIsReduced_;
  }
  [[gnu::cold]] bool ReducedDayOf(Date date) const;
  /// The call's rates are its system's: on the reduced day its day rate is the night rate,
  /// and the call is counted.
  Rates Billed(const Rates& rates, Date date) {
    Rates billed = rates;
    if (OnReducedDay(date)) {
      billed.day = billed.night;
      ++reducedDayCalls_;
    }
    current_ = billed;
    return billed;
  }
  Rates Missing(const HistoryRecord& record);
  [[gnu::cold]] Rates Missing(const std::uint8_t* bytes);

  RateSource source_;
  RateIndex& index_;
  TableCreator creator_;
  unsigned reducedDay_;
  Rates current_;
  std::int32_t reducedDayCalls_ = 0;
  std::uint64_t date_ = ~std::uint64_t{0};  ///< the date last asked about, packed
  bool dateIsReduced_ = false;
  bool lastMissing_ = false;
};

/// The unregisteredCalls text of a call: "! " date-time "   " key " " systemName. The name
/// comes from the remote system: its control bytes become '?' (WithoutControlBytes), so it
/// can put no line into the results or the netmail report.
std::string UnregisteredCallText(const HistoryRecord& record);
/// Lists the call in the lowest free slot from 1 to 49 (not at all when every one is taken)
/// and clears costTableComplete.
void ListUnregisteredCall(const HistoryRecord& record, RunState* state);

/// Which records a pass counts: all of them, or in node mode those whose zone:net/node is
/// node (none when the node text named no such address). Compared as numbers, so that no
/// text is built per record.
struct RecordFilter {
  bool nodeMode = false;
  bool matchable = false;
  NodeNumbers node;

  bool Counts(const HistoryRecord& r) const {
    if (!nodeMode) return true;
    return matchable && r.zone == node.zone && r.net == node.net && r.node == node.node;
  }
};

/// What one pass computed: what the result pages show and the report engine's outputs read.
struct PassResults {
  CalcTotals totals;
  LogCounts log;
  std::int32_t reducedDayCalls = 0;
  DerivedResults derived;
  std::int64_t historyRecords = 0;  ///< records in the history file, counted or not
};

/// The date texts of the totals and the values derived from them with the log counts.
PassResults FinishPass(CalcTotals totals, const LogCounts& log, std::int32_t reducedDayCalls,
                       double startUnitCost);

/// A call as the pass priced it, for a caller that lists the calls.
struct PricedCall {
  const HistoryRecord* record = nullptr;
  bool isCall = true;    ///< counted in callCount: all but the first record of the history
  bool missing = false;  ///< its system was not in the cost table
  CallCharge added;      ///< what it added to the totals
};
/// Told of every record a pass counts, right after it was priced.
class PassObserver {
 public:
  virtual ~PassObserver() = default;
  virtual void Priced(const PricedCall& call) = 0;
};

/// The calls of a pass priced again under a table held in memory (another tariff), by the
/// report's rules as CallBilling applies them without registering: the reduced-charge
/// weekday, and for a system the table lacks the rates of the call before (0 before the
/// first call found), so a copy of DIALFEE.SET prices every call as the pass did. Told of
/// every call of the pass in file order, the first record included.
class HeldTableBilling {
 public:
  HeldTableBilling(const std::vector<CostRecord>& records, const Settings& settings);
  /// The call as this table prices it: the same record, seconds, class and isCall, this
  /// table's rate, charge and missing.
  PricedCall PriceAgain(const PricedCall& call);

 private:
  HeldRates rates_;
  unsigned reducedDay_;
  NightWindow night_;
  int negotiation_;
  Rates current_;
  std::uint64_t date_ = ~std::uint64_t{0};  ///< the date last asked about, packed
  bool dateIsReduced_ = false;
};

/// The totals of a pass before the log counts join them.
struct PricedCalls {
  CalcTotals totals;
  std::int32_t reducedDayCalls = 0;
  std::int64_t historyRecords = 0;
};
/// The pass over the open history: every record the filter counts is counted, billed by the
/// rate source and priced, and the bar follows the records read. In node mode the call count
/// starts at 0 instead of -1. An observer, when given, is told of every priced record.
PricedCalls PriceCalls(HistoryReader* reader, RateSource source, const RecordFilter& filter,
                       ProgressBar* bar, PassObserver* observer = nullptr);
/// The pass's results with the log counts.
PassResults FinishPass(const PricedCalls& priced, const LogCounts& log, double startUnitCost);
/// PriceCalls finished with the log counts of the scan made before the pass.
PassResults PriceHistory(HistoryReader* reader, RateSource source, const RecordFilter& filter,
                         ProgressBar* bar, const LogCounts& log, PassObserver* observer = nullptr);
