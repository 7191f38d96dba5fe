// Day counts, weekdays and the validity of dates given as day, month and full year.
#pragma once

#include <cstdint>
#include <string>

struct Date {
  std::uint16_t day = 0;
  std::uint16_t month = 0;
  std::uint16_t year = 0;
};
/// The date as one number that sorts as the dates do (year, then month, then day).
inline std::uint64_t DateOrder(const Date& date) {
  return (std::uint64_t{date.year} << 32) | (std::uint64_t{date.month} << 16) | date.day;
}

/// day "/" month "/" year without leading zeros, e.g. 5/3/1998.
std::string DateText(unsigned day, unsigned month, unsigned year);
inline std::string DateText(const Date& d) { return DateText(d.day, d.month, d.year); }

/// Serial number of the date, 1 January 1901 = 1; exact from 1901 to 2099.
double DayNumber(unsigned day, unsigned month, unsigned year);
/// DayNumber of the second date minus that of the first.
double DayDifference(unsigned day1, unsigned month1, unsigned year1, unsigned day2, unsigned month2,
                     unsigned year2);
double DayDifference(const Date& from, const Date& to);
/// 1 to 366, the leap day by the full Gregorian rule.
int DayOfYear(unsigned day, unsigned month, unsigned year);
/// 1 to 7, the shift of the year that Weekday uses.
int WeekdayBase(unsigned year);
/// 0 Monday to 6 Sunday.
int Weekday(unsigned day, unsigned month, unsigned year);
/// Month 1 to 12, year 1900 to 2078 and day within the month; 29 February only in a year
/// divisible by 4 other than 1900.
bool IsValidDate(long day, long month, long year);
