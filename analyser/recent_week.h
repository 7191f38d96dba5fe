// The recent week: calls, bytes and online time of the last eight call days of the history.
#pragma once

#include <array>
#include <cstdint>

#include "mailer/history.h"

/// One call day of the table.
struct DaySlot {
  bool dated = false;  ///< false: the slot shows "n/a"
  /// The date of the last record counted into the slot (its ShortDateText is shown).
  std::uint16_t day = 0;
  std::uint16_t month = 0;
  std::uint16_t year = 0;
  double calls = 0;
  double sentBytes = 0;
  double receivedBytes = 0;
  double onlineSeconds = 0;
};

/// Slots 0 (oldest) to 7 (newest).
using RecentWeek = std::array<DaySlot, 8>;

/// Collects the recent week from records given in file order. The first record only sets
/// the current day; a record whose day of the month differs from the current day starts a
/// new day in slot 7, moving the older days one slot down and dropping slot 0.
class RecentWeekCounter {
 public:
  void Add(const HistoryRecord& record);
  const RecentWeek& slots() const { return slots_; }
  /// Slots that hold a day, counted from slot 7.
  int DaysShown() const;

 private:
  RecentWeek slots_{};
  bool started_ = false;
  std::uint16_t currentDay_ = 0;
};

/// The recent-week table of OUTBOUND.HIS (analyser pick 4).
void ShowRecentWeek();
