// Day numbers, weekdays and the date check.
#include "core/calendar.h"

namespace {
// Does date arithmetic from two month tables indexed by month number, where entry 0 belongs to no
// real month. DayNumber gives a running count for differences, while Weekday adds the shift from
// WeekdayBase to DayOfYear. The counting functions do not refuse impossible dates; that judgement
// is left to IsValidDate.
constexpr int kDaysBefore[13] = {0, 0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
constexpr int kLongestMonth[13] = {0, 31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// An unsigned month above 12 would read past the table, so it counts as 0 days.
int DaysBeforeMonth(unsigned month) { return month <= 12 ? kDaysBefore[month] : 0; }
}  // namespace

std::string DateText(unsigned day, unsigned month, unsigned year) {
  return std::to_string(day) + "/" + std::to_string(month) + "/" + std::to_string(year);
}

double DayNumber(unsigned day, unsigned month, unsigned year) {
  const long y = static_cast<long>(year);
  long n = 365 * (y - 1901);
  n += (y - 1900) / 4;
  if (month >= 1 && month <= 12) n += kDaysBefore[month];
  n += static_cast<long>(day);
  // The quarter count above already includes this year's leap day, which has not come yet in
  // January and February.
  if ((month == 1 || month == 2) && (y - 1900) % 4 == 0) n -= 1;
  return static_cast<double>(n);
}

double DayDifference(unsigned day1, unsigned month1, unsigned year1, unsigned day2, unsigned month2,
                     unsigned year2) {
  return DayNumber(day2, month2, year2) - DayNumber(day1, month1, year1);
}

double DayDifference(const Date& from, const Date& to) {
  return DayDifference(from.day, from.month, from.year, to.day, to.month, to.year);
}

int DayOfYear(unsigned day, unsigned month, unsigned year) {
  int n = DaysBeforeMonth(month) + static_cast<int>(day);
  const bool leap = (year % 4 == 0) && (year % 100 != 0 || year % 400 == 0);
  if (month > 2 && leap) n += 1;
  return n;
}

int WeekdayBase(unsigned year) {
  const long y = static_cast<long>(year);
  const long k = (y - 1599) + (y - 1597) / 4 - (y - 1501) / 100 + (y - 1201) / 400;
  return static_cast<int>(7 - (k % 7));
}

int Weekday(unsigned day, unsigned month, unsigned year) {
  // For 10 March 1998 this is 69 + 7 - 1 + 3 = 78, and 78 mod 7 is 1, a Tuesday.
  const int n = DayOfYear(day, month, year) + 7 - WeekdayBase(year) + 3;
  return ((n % 7) + 7) % 7;
}

bool IsValidDate(long day, long month, long year) {
  if (month < 1 || month > 12 || year < 1900 || year > 2078) return false;
  if (day < 1 || day > kLongestMonth[month]) return false;
  // Within 1900 to 2078 only 1900 breaks the rule of four.
  return !(month == 2 && day == 29 && (year % 4 != 0 || year == 1900));
}
