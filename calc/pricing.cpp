// Classifying, pricing and summing calls.
#include "calc/pricing.h"

#include <algorithm>

#include "core/convert.h"

NightWindow NightWindowOf(const Settings& settings) {
  return NightWindow{ClockUnitsOf(settings.nightStart), ClockUnitsOf(settings.nightEnd)};
}

bool CountRecord(CalcTotals* totals, const Date& date) {
  totals->callCount += 1;
  const bool first = totals->recordsCounted == 0;
  if (first) {
    totals->firstDate = date;
  } else {
    totals->lastDate = date;
  }
  if (date.day != totals->previousDay) totals->mailDays += 1;
  totals->previousDay = date.day;
  ++totals->recordsCounted;
  return first;
}

CallCharge PriceCall(CalcTotals* totals, const CallFacts& call, double dayRate, double nightRate,
                     const NightWindow& night, int negotiationSeconds) {
  // A negative negotiation time (possible only in a hand-edited DIALFEE.CFG) may shorten a
  // call, but never below nothing: no call is charged negative time or money.
  const std::int64_t seconds =
      std::max<std::int64_t>(0, static_cast<std::int64_t>(call.secondsOnline) + negotiationSeconds);
  const double minutes = static_cast<double>(seconds) / 60.0;
  CallCharge added;
  added.seconds = static_cast<std::uint32_t>(seconds);
  added.dayCall = IsDayCall(call.clockHundredths, night);
  added.rate = added.dayCall ? dayRate : nightRate;
  added.charge = minutes * added.rate;
  if (added.dayCall) {
    totals->daySeconds += added.seconds;
    totals->dayCharge += added.charge;
  } else {
    totals->nightSeconds += added.seconds;
    totals->nightCharge += added.charge;
  }
  totals->totalSeconds += added.seconds;
  totals->sentTotal += call.sentBytes;
  totals->receivedTotal += call.receivedBytes;
  return added;
}

namespace {
std::string ShortDate(const Date& d) {
  return IntText(d.day) + "/" + IntText(d.month) + "/" + IntText(d.year);
}
double Share(double part, double whole) { return whole == 0 ? 0 : part / whole; }
}  // namespace

void FinishTotals(CalcTotals* totals) {
  totals->firstDateText.clear();
  totals->lastDateText.clear();
  if (totals->recordsCounted >= 1) totals->firstDateText = ShortDate(totals->firstDate);
  if (totals->recordsCounted >= 2) totals->lastDateText = ShortDate(totals->lastDate);
}

DerivedResults DeriveResults(const CalcTotals& t, const LogCounts& log, double startUnitCost) {
  DerivedResults r;
  r.connectStartCost = t.callCount * startUnitCost;
  r.failedStartCost = log.failedCalls * startUnitCost;
  r.totalCharge = r.failedStartCost + r.connectStartCost + t.dayCharge + t.nightCharge;
  r.days = 1;
  if (t.recordsCounted >= 2) {
    const double days = DayDifference(t.firstDate, t.lastDate) + 1;
    if (days >= 1) r.days = days;
  }
  r.onlineMinutes = t.totalSeconds / 60.0;
  r.dayMinutes = t.daySeconds / 60.0;
  r.nightMinutes = t.nightSeconds / 60.0;
  r.sentMb = static_cast<double>(t.sentTotal) / 1000000.0;
  r.receivedMb = static_cast<double>(t.receivedTotal) / 1000000.0;
  const double daySeconds = t.daySeconds;
  r.dayShare = Share(daySeconds * 100.0, daySeconds + static_cast<double>(t.nightSeconds));
  r.startCostShare = Share((r.failedStartCost + r.connectStartCost) * 100.0, r.totalCharge);
  r.averageDailyCharge = r.totalCharge / r.days;
  r.charge30Days = r.averageDailyCharge * 30;
  r.charge90Days = r.averageDailyCharge * 90;
  r.callsPerMailDay = Share(t.callCount, t.mailDays);
  r.receivedKbPerDay = Share(static_cast<double>(t.receivedTotal) / 1000.0, t.mailDays);
  r.sentKbPerDay = Share(static_cast<double>(t.sentTotal) / 1000.0, t.mailDays);
  r.effectiveConnected = log.connectedCalls == 0 ? 1 : log.connectedCalls;
  r.busyShare = Share(log.failedCalls * 100.0, log.failedCalls + r.effectiveConnected);
  r.averageSpeed = log.speedSum / r.effectiveConnected;
  return r;
}
