// Classifying, pricing and summing calls.
#include "calc/pricing.h"

#include <algorithm>

#include "core/calendar.h"
#include "core/convert.h"

// Turns the sums that CountRecord and PriceCall gather during a pass into date texts and derived
// figures. The night window is needed before the first call is priced, because each call's class
// is tested against it. FinishTotals and DeriveResults read the totals once the last record is in;
// the first writes its two texts back into them, the second changes neither input.
NightWindow NightWindowOf(const Settings& settings) {
  return NightWindow{ClockUnitsOf(settings.nightStart), ClockUnitsOf(settings.nightEnd)};
}

namespace {
double Share(double part, double whole) { return whole == 0 ? 0 : part / whole; }
}  // namespace

void FinishTotals(CalcTotals* totals) {
  totals->firstDateText.clear();
  totals->lastDateText.clear();
  if (totals->recordsCounted >= 1) totals->firstDateText = DateText(totals->firstDate);
  if (totals->recordsCounted >= 2) totals->lastDateText = DateText(totals->lastDate);
}

DerivedResults DeriveResults(const CalcTotals& t, const LogCounts& log, double startUnitCost) {
  DerivedResults r;
  r.connectStartCost = t.callCount * startUnitCost;
  r.failedStartCost = log.failedCalls * startUnitCost;
  r.totalCharge = r.failedStartCost + r.connectStartCost + t.dayCharge + t.nightCharge;
  r.days = 1;
  if (t.recordsCounted >= 2) {
    // Both end dates count, hence the 1: 5 March to 8 March is a difference of 3 and gives 4 days.
    const double days = DayDifference(t.firstDate, t.lastDate) + 1;
    if (days >= 1) r.days = days;
  }
  r.onlineMinutes = t.totalSeconds / 60.0;
  r.dayMinutes = t.daySeconds / 60.0;
  r.nightMinutes = t.nightSeconds / 60.0;
  r.sentMb = static_cast<double>(t.sentTotal) / 1000000.0;
  r.receivedMb = static_cast<double>(t.receivedTotal) / 1000000.0;
  // Widened before the addition below, so that two large 32-bit sums cannot wrap round.
  const double daySeconds = t.daySeconds;
  r.dayShare = Share(daySeconds * 100.0, daySeconds + static_cast<double>(t.nightSeconds));
  r.startCostShare = Share((r.failedStartCost + r.connectStartCost) * 100.0, r.totalCharge);
  r.averageDailyCharge = r.totalCharge / r.days;
  r.charge30Days = r.averageDailyCharge * 30;
  r.charge90Days = r.averageDailyCharge * 90;
  r.callsPerMailDay = Share(t.callCount, t.mailDays);
  r.receivedKbPerDay = Share(static_cast<double>(t.receivedTotal) / 1000.0, t.mailDays);
  r.sentKbPerDay = Share(static_cast<double>(t.sentTotal) / 1000.0, t.mailDays);
  // At least 1, because averageSpeed divides by it without going through Share.
  r.effectiveConnected = log.connectedCalls == 0 ? 1 : log.connectedCalls;
  r.busyShare = Share(log.failedCalls * 100.0, log.failedCalls + r.effectiveConnected);
  r.averageSpeed = log.speedSum / r.effectiveConnected;
  return r;
}
