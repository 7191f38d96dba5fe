// The rates of a call, the reduced-charge weekday, and the priced pass.
#include "calc/billing.h"

#include "core/calendar.h"
#include "core/convert.h"

namespace {

constexpr int kFirstUnregisteredSlot = 1;
constexpr int kLastUnregisteredSlot = kUnregisteredSlots - 1;
constexpr std::size_t kCallTimeLength = 20;
constexpr unsigned kLastWeekday = 6;

// DateIsValid of the record's PaddedDateText. With a day and month below 100 and a
// four-digit year that text holds exactly the record's three numbers, so they are checked
// as they stand and no text is built for the usual call.
bool CallDateIsValid(const HistoryRecord& r) {
  if (r.day < 100 && r.month < 100 && r.year >= 1000 && r.year <= 9999) {
    return IsValidDate(r.day, r.month, r.year);
  }
  return DateIsValid(PaddedDateText(r));
}

TableCreator CreatorOf(RateSource source) {
  return source == RateSource::kRegister ? TableCreator::kInteractive : TableCreator::kBatch;
}

}  // namespace

bool OnReducedDay(const HistoryRecord& r, unsigned reducedDay) {
  if (reducedDay > kLastWeekday || !CallDateIsValid(r)) return false;
  return Weekday(r.day, r.month, r.year) == static_cast<int>(reducedDay);
}

CallBilling::CallBilling(RateSource source, unsigned reducedDay)
    : source_(source), creator_(CreatorOf(source)), reducedDay_(reducedDay) {
  // A pass starts from the table as it is now, whatever changed since the last pass.
  CheckCostTableAtNextLookup();
}

bool CallBilling::ReducedDayOf(Date date) const {
  HistoryRecord call;
  call.day = date.day;
  call.month = date.month;
  call.year = date.year;
  return ::OnReducedDay(call, reducedDay_);
}

Rates CallBilling::Missing(const HistoryRecord& record, bool first) {
  lastMissing_ = true;
  if (source_ == RateSource::kRegister) {
    current_ = RegisterSystem(record, first ? RatePrompt::kNone : RatePrompt::kAsk);
  } else {
    ListUnregisteredCall(record, &TheRunState());
  }
  return current_;
}

Rates CallBilling::Missing(const std::uint8_t* bytes, bool first) {
  HistoryRecord record;
  DecodeHistoryRecord(bytes, &record);
  return Missing(record, first);
}

Rates CallBilling::RatesOf(const HistoryRecord& record, bool first) {
  lastMissing_ = false;
  const Rates* found = LookUpRates(NodeNumbersOf(record), creator_);
  if (found == nullptr) return Missing(record, first);
  current_ = *found;
  if (OnReducedDay(Date{record.day, record.month, record.year})) {
    current_.day = current_.night;
    ++reducedDayCalls_;
  }
  return current_;
}

std::string UnregisteredCallText(const HistoryRecord& record) {
  std::string when = ShortDateText(record) + "-" + std::to_string(record.hour) + ":" +
                     std::to_string(record.minute);
  if (when.size() > kCallTimeLength) when.resize(kCallTimeLength);
  return std::string("! ")
      .append(when)
      .append("   ")
      .append(NodeKey(record))
      .append(" ")
      .append(record.systemName.View());
}

void ListUnregisteredCall(const HistoryRecord& record, RunState* state) {
  for (int slot = kFirstUnregisteredSlot; slot <= kLastUnregisteredSlot; ++slot) {
    if (state->unregisteredCalls[slot].empty()) {
      state->unregisteredCalls[slot] = UnregisteredCallText(record);
      break;
    }
  }
  state->costTableComplete = false;
}

PassResults FinishPass(CalcTotals totals, const LogCounts& log, std::int32_t reducedDayCalls,
                       double startUnitCost) {
  FinishTotals(&totals);
  PassResults results;
  results.totals = totals;
  results.log = log;
  results.reducedDayCalls = reducedDayCalls;
  results.derived = DeriveResults(totals, log, startUnitCost);
  return results;
}

PassResults FinishPass(const PricedCalls& priced, const LogCounts& log, double startUnitCost) {
  PassResults results = FinishPass(priced.totals, log, priced.reducedDayCalls, startUnitCost);
  results.historyRecords = priced.historyRecords;
  return results;
}

// The loop adds no formatting, allocation or system call of its own per record: the reader
// hands out records inside its large blocks, read ahead on a thread of its own, only their
// numbers are decoded (the texts too when an observer lists the calls), the table's index
// is checked by one stat now and then, the weekday is worked out once per date and the bar
// draws only when its block count changes.
PricedCalls PriceCalls(HistoryReader* reader, RateSource source, const RecordFilter& filter,
                       ProgressBar* bar, PassObserver* observer) {
  const Settings& settings = TheSettings();
  const NightWindow night = NightWindowOf(settings);
  const int negotiation = settings.negotiationSeconds;
  CallBilling billing(source, settings.reducedDay);
  // Kept here, not in the result, so that the totals can stay in registers.
  CalcTotals totals;
  if (filter.nodeMode) totals.callCount = 0;
  HistoryRecord record;  // its numbers only, unless an observer is told of it
  reader->ReadAhead();
  while (const std::uint8_t* bytes = reader->NextBytes()) {
    DecodeHistoryNumbers(bytes, &record);
    if (!filter.Counts(record)) continue;
    const CallFacts call = CallFactsOf(record);
    const bool first = CountRecord(&totals, call.date);
    const Rates rates = billing.RatesOf(NodeNumbersOf(record), call.date, bytes, first);
    const CallCharge added = PriceCall(&totals, call, rates.day, rates.night, night, negotiation);
    if (observer != nullptr) [[unlikely]] {
      DecodeHistoryRecord(bytes, &record);
      PricedCall priced;
      priced.record = &record;
      priced.isCall = !first || filter.nodeMode;
      priced.missing = billing.lastMissing();
      priced.added = added;
      observer->Priced(priced);
    }
    bar->Update(reader->recordsRead(), reader->recordCount());
  }
  PricedCalls priced;
  priced.totals = totals;
  priced.reducedDayCalls = billing.reducedDayCalls();
  priced.historyRecords = reader->recordCount();
  return priced;
}

PassResults PriceHistory(HistoryReader* reader, RateSource source, const RecordFilter& filter,
                         ProgressBar* bar, const LogCounts& log, PassObserver* observer) {
  return FinishPass(PriceCalls(reader, source, filter, bar, observer), log,
                    TheSettings().startUnitCost);
}
