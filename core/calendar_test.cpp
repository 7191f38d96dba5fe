// Day numbers, day differences, weekdays and the date text.
#include "core/calendar.h"

#include <gtest/gtest.h>

namespace {

// Pins the date functions to fixed values and then walks the calendar day by day. The listed cases
// take in the leap day of 2000, its absence in 1900, month and year ends and a difference that
// runs backwards. The walk compares each day with the one before, so an error at a single date
// shows up.
TEST(CalendarTest, ListedValues) {
  EXPECT_EQ(Weekday(1, 1, 1998), 3);
  EXPECT_EQ(Weekday(10, 3, 1998), 1);
  EXPECT_EQ(Weekday(1, 1, 2000), 5);
  EXPECT_EQ(Weekday(29, 2, 2000), 1);
  EXPECT_EQ(Weekday(25, 12, 1999), 5);
  EXPECT_EQ(Weekday(7, 3, 1998), 5);
  EXPECT_EQ(Weekday(22, 12, 2026), 1);
  EXPECT_EQ(WeekdayBase(1998), 1);
  EXPECT_EQ(WeekdayBase(2000), 6);
  EXPECT_EQ(DayDifference(31, 12, 1997, 1, 1, 1998), 1);
  EXPECT_EQ(DayDifference(28, 2, 1998, 1, 3, 1998), 1);
  EXPECT_EQ(DayDifference(28, 2, 2000, 1, 3, 2000), 2);
  EXPECT_EQ(DayDifference(5, 3, 1998, 5, 3, 1998), 0);
  EXPECT_EQ(DayDifference(1, 3, 1998, 31, 3, 1998), 30);
  EXPECT_EQ(DayDifference(31, 3, 1998, 1, 3, 1998), -30);
  EXPECT_EQ(DayNumber(1, 1, 1901), 1);
  EXPECT_EQ(DayNumber(1, 1, 1998), 35430);
  EXPECT_EQ(DayOfYear(31, 12, 1999), 365);
  EXPECT_EQ(DayOfYear(31, 12, 2000), 366);
  EXPECT_EQ(DayOfYear(31, 12, 1900), 365);
}

TEST(CalendarTest, DateTextHasNoLeadingZeros) {
  EXPECT_EQ(DateText(5, 3, 1998), "5/3/1998");
  EXPECT_EQ(DateText(Date{31, 12, 2078}), "31/12/2078");
  EXPECT_EQ(DateText(0, 0, 0), "0/0/0");
}

TEST(CalendarTest, ConsecutiveDaysDifferByOneThroughTheRange) {
  static constexpr int kLength[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The day before the loop starts, so that 1 January 1901 is checked against a predecessor too.
  double previous = DayNumber(31, 12, 1900);
  int weekday = Weekday(31, 12, 1900);
  for (unsigned year = 1901; year <= 2099; ++year) {
    for (unsigned month = 1; month <= 12; ++month) {
      // Dividing by 4 is enough here: from 1901 to 2099 the only century year is 2000, which is a
      // leap year.
      const unsigned length = kLength[month] + ((month == 2 && year % 4 == 0) ? 1 : 0);
      for (unsigned day = 1; day <= length; ++day) {
        const double n = DayNumber(day, month, year);
        // ASSERT ends the test at the first bad date, instead of failing again for later ones.
        ASSERT_EQ(n - previous, 1) << day << "/" << month << "/" << year;
        const int w = Weekday(day, month, year);
        ASSERT_EQ(w, (weekday + 1) % 7) << day << "/" << month << "/" << year;
        previous = n;
        weekday = w;
      }
    }
  }
}

}  // namespace
