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
    : source_(source), reducedDay_(reducedDay) {}

Rates CallBilling::RatesOf(const HistoryRecord& record, bool first) {
  Rates found;
  lastMissing_ = false;
  if (FindRates(record, CreatorOf(source_), &found)) {
    if (OnReducedDay(record, reducedDay_)) {
      found.day = found.night;
      ++reducedDayCalls_;
    }
    current_ = found;
  } else if (source_ == RateSource::kRegister) {
    lastMissing_ = true;
    current_ = RegisterSystem(record, first ? RatePrompt::kNone : RatePrompt::kAsk);
  } else {
    lastMissing_ = true;
    ListUnregisteredCall(record, &TheRunState());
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

// The loop adds no formatting, allocation or system call of its own per record: the reader
// works in large blocks, the table's index is checked by one stat, and the bar draws only
// when its block count changes.
PassResults PriceHistory(HistoryReader* reader, RateSource source, const RecordFilter& filter,
                         ProgressBar* bar, const LogCounts& log, PassObserver* observer) {
  const Settings& settings = TheSettings();
  const NightWindow night = NightWindowOf(settings);
  const int negotiation = settings.negotiationSeconds;
  CallBilling billing(source, settings.reducedDay);
  CalcTotals totals;
  if (filter.nodeMode) totals.callCount = 0;
  HistoryRecord record;
  while (reader->Next(&record)) {
    if (!filter.Counts(record)) continue;
    const CallFacts call = CallFactsOf(record);
    const bool first = CountRecord(&totals, call.date);
    const Rates rates = billing.RatesOf(record, first);
    const CallCharge added = PriceCall(&totals, call, rates.day, rates.night, night, negotiation);
    if (observer != nullptr) {
      PricedCall priced;
      priced.record = &record;
      priced.isCall = !first || filter.nodeMode;
      priced.missing = billing.lastMissing();
      priced.added = added;
      observer->Priced(priced);
    }
    bar->Update(reader->recordsRead(), reader->recordCount());
  }
  PassResults results = FinishPass(totals, log, billing.reducedDayCalls(), settings.startUnitCost);
  results.historyRecords = reader->recordCount();
  return results;
}
