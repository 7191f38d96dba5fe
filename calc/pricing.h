// The pricing rules that Calculate and the report engine share: the totals of a pass, the
// day/night decision, the charge of one call, and the values derived from the totals. The
// pass that counts and prices the calls is PriceCalls (calc/billing.h).
#pragma once

#include <algorithm>
#include <cstdint>

#include "core/calendar.h"
#include "core/convert.h"
#include "core/counted.h"
#include "history/history_record.h"
#include "run/run_state.h"

struct CalcTotals {
  double callCount = -1;  ///< one below the records read; node mode starts it at 0
  double mailDays = 0;
  std::uint32_t daySeconds = 0;
  std::uint32_t nightSeconds = 0;
  std::uint32_t totalSeconds = 0;
  std::int64_t sentTotal = 0;  ///< 64 bits: a history of more than 2 GB stays positive
  std::int64_t receivedTotal = 0;
  double dayCharge = 0;
  double nightCharge = 0;
  Counted<10> firstDateText;
  Counted<10> lastDateText;  ///< empty when one record was counted
  Date firstDate;
  Date lastDate;  ///< 0, 0, 0 when one record was counted

  std::int64_t recordsCounted = 0;
  std::uint16_t previousDay = 0;
};

/// What pricing needs of one history record.
struct CallFacts {
  Date date;
  int clockHundredths = 0;  ///< the record's ClockValue in hundredths (ClockHundredths)
  std::uint16_t secondsOnline = 0;
  std::int32_t sentBytes = 0;
  std::int32_t receivedBytes = 0;
};

/// The facts of a history record.
inline CallFacts CallFactsOf(const HistoryRecord& r) {
  CallFacts call;
  call.date = Date{r.day, r.month, r.year};
  call.clockHundredths = ClockHundredths(r);
  call.secondsOnline = r.secondsOnline;
  call.sentBytes = r.sentBytes;
  call.receivedBytes = r.receivedBytes;
  return call;
}

/// The night window in clock units (ClockUnitsOf), taken once per pass from the settings,
/// so that 8:01 lies after 8.005 and 7:56 equals 7.56.
struct NightWindow {
  long long start = 0;  ///< nightStart
  long long end = 0;    ///< nightEnd
};
NightWindow NightWindowOf(const Settings& settings);

/// A day call lies after the night's end and before its start; everything else, the edges
/// included, is a night call.
inline bool IsDayCall(int clockHundredths, const NightWindow& night) {
  const long long clock = clockHundredths * kClockUnitsPerHundredth;
  return (clock > night.end) & (clock < night.start);
}

/// What pricing one call added to the totals.
struct CallCharge {
  bool dayCall = false;
  std::uint32_t seconds = 0;  ///< seconds online plus the negotiation time
  double rate = 0;            ///< the day or the night rate, as the call was classified
  double charge = 0;          ///< exactly what was added to the day or the night charge
};

/// The seconds and the charges of priced calls, the day's and the night's apart: the pass's
/// sums, and an export's sums of one date. Seconds holds a sum of seconds (the pass's is
/// modulo 2^32, as the report's totals are).
template <typename Seconds>
struct DayNightSums {
  Seconds daySeconds = 0;
  Seconds nightSeconds = 0;
  double dayCharge = 0;
  double nightCharge = 0;
  /// Adds the call to the day's or the night's sums, as it was classified.
  void Add(const CallCharge& added) {
    if (added.dayCall) {
      daySeconds += added.seconds;
      dayCharge += added.charge;
    } else {
      nightSeconds += added.seconds;
      nightCharge += added.charge;
    }
  }
};

/// What the call adds to the totals: its seconds (negotiation time included), its class by
/// its one time stamp, and its charge, a product rounded once (never fused with the sum it
/// goes into, which would round once for both).
inline CallCharge ChargeOf(const CallFacts& call, double dayRate, double nightRate,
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
  return added;
}

/// After the pass: the date texts.
void FinishTotals(CalcTotals* totals);

/// Values derived from the totals for the pages, the results text and the netmail report.
/// A share or average whose divisor is zero is 0; a run of one record (no last date) and a
/// last date before the first count as one day.
struct DerivedResults {
  double connectStartCost = 0;
  double failedStartCost = 0;
  double totalCharge = 0;
  double days = 1;
  double onlineMinutes = 0;
  double dayMinutes = 0;
  double nightMinutes = 0;
  double sentMb = 0;
  double receivedMb = 0;
  double dayShare = 0;
  double startCostShare = 0;
  double averageDailyCharge = 0;
  double charge30Days = 0;
  double charge90Days = 0;
  double callsPerMailDay = 0;
  double receivedKbPerDay = 0;
  double sentKbPerDay = 0;
  double effectiveConnected = 1;
  double busyShare = 0;
  double averageSpeed = 0;
};
DerivedResults DeriveResults(const CalcTotals& totals, const LogCounts& log, double startUnitCost);
