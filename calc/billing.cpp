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

CallBilling::CallBilling(RateSource source, RateIndex& index, unsigned reducedDay)
    : source_(source), index_(index), creator_(CreatorOf(source)), reducedDay_(reducedDay) {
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

Rates CallBilling::Missing(const HistoryRecord& record) {
  lastMissing_ = true;
  if (source_ == RateSource::kRegister) {
    // The registering call is billed as every later call of its system will be, so a
    // pass's totals do not depend on whether the table already held the system. The first
    // record's system is asked for as any other's: its later calls are priced with it.
    return Billed(RegisterSystem(record, RatePrompt::kAsk),
                  Date{record.day, record.month, record.year});
  }
  ListUnregisteredCall(record, &TheRunState());
  return current_;
}

Rates CallBilling::Missing(const std::uint8_t* bytes) {
  HistoryRecord record;
  DecodeHistoryRecord(bytes, &record);
  return Missing(record);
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
      .append(WithoutControlBytes(record.systemName.View()));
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

HeldTableBilling::HeldTableBilling(const std::vector<CostRecord>& records, const Settings& settings)
    : rates_(records),
      reducedDay_(settings.reducedDay),
      night_(NightWindowOf(settings)),
      negotiation_(settings.negotiationSeconds) {}

PricedCall HeldTableBilling::PriceAgain(const PricedCall& call) {
  const HistoryRecord& r = *call.record;
  PricedCall again = call;
  const Rates* found = rates_.Find(NodeNumbersOf(r));
  again.missing = found == nullptr;
  if (found != nullptr) {
    // As CallBilling::Billed: the rates carried to a later missing call are those billed,
    // the reduced day's included.
    current_ = *found;
    const Date date{r.day, r.month, r.year};
    if (DateOrder(date) != date_) {
      date_ = DateOrder(date);
      dateIsReduced_ = ::OnReducedDay(r, reducedDay_);
    }
    if (dateIsReduced_) current_.day = current_.night;
  }
  again.added = ChargeOf(CallFactsOf(r), current_.day, current_.night, night_, negotiation_);
  return again;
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
// draws only when its block count changes. It counts every record (the first one's date,
// the last one's, a mail day where the day of the month changes) and prices it (ChargeOf)
// into a few plain sums that stay in registers; the totals are made of them at the end (a
// count held as a real is that whole number; the total seconds are the day's and the
// night's, both modulo 2^32).
PricedCalls PriceCalls(HistoryReader* reader, RateSource source, const RecordFilter& filter,
                       ProgressBar* bar, PassObserver* observer) {
  const Settings& settings = TheSettings();
  const NightWindow night = NightWindowOf(settings);
  const int negotiation = settings.negotiationSeconds;
  CallBilling billing(source, TheRateIndex(), settings.reducedDay);
  std::int64_t counted = 0;
  std::int64_t mailDays = 0;
  std::uint16_t previousDay = 0;
  Date firstDate;
  Date lastDate;
  DayNightSums<std::uint32_t> sums;
  std::int64_t sent = 0;
  std::int64_t received = 0;
  HistoryRecord record;  // its numbers only
  HistoryRecord whole;   // with its texts, for an observer
  while (const std::uint8_t* bytes = reader->NextBytes()) {
    DecodeHistoryNumbers(bytes, &record);
    if (!filter.Counts(record)) continue;
    const CallFacts call = CallFactsOf(record);
    const bool first = counted == 0;
    if (first) [[unlikely]] {
      firstDate = call.date;
    } else {
      lastDate = call.date;
    }
    if (call.date.day != previousDay) ++mailDays;
    previousDay = call.date.day;
    ++counted;
    const Rates rates = billing.RatesOf(NodeNumbersOf(record), call.date, bytes);
    const CallCharge added = ChargeOf(call, rates.day, rates.night, night, negotiation);
    sums.Add(added);
    sent += call.sentBytes;
    received += call.receivedBytes;
    if (observer != nullptr) [[unlikely]] {
      DecodeHistoryRecord(bytes, &whole);
      PricedCall priced;
      priced.record = &whole;
      priced.isCall = !first || filter.nodeMode;
      priced.missing = billing.lastMissing();
      priced.added = added;
      observer->Priced(priced);
    }
    bar->Update(reader->recordsRead(), reader->recordCount());
  }
  PricedCalls priced;
  CalcTotals& totals = priced.totals;
  totals.callCount = (filter.nodeMode ? 0 : -1) + static_cast<double>(counted);
  totals.mailDays = static_cast<double>(mailDays);
  totals.daySeconds = sums.daySeconds;
  totals.nightSeconds = sums.nightSeconds;
  totals.totalSeconds = sums.daySeconds + sums.nightSeconds;
  totals.sentTotal = sent;
  totals.receivedTotal = received;
  totals.dayCharge = sums.dayCharge;
  totals.nightCharge = sums.nightCharge;
  totals.firstDate = firstDate;
  totals.lastDate = lastDate;
  totals.recordsCounted = counted;
  totals.previousDay = previousDay;
  priced.reducedDayCalls = billing.reducedDayCalls();
  priced.historyRecords = reader->recordCount();
  return priced;
}

PassResults PriceHistory(HistoryReader* reader, RateSource source, const RecordFilter& filter,
                         ProgressBar* bar, const LogCounts& log, PassObserver* observer) {
  return FinishPass(PriceCalls(reader, source, filter, bar, observer), log,
                    TheSettings().startUnitCost);
}
