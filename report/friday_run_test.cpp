// The date text of DIALFEE.DTO. Whole Friday runs are in tests/e2e/friday_test.cpp.
#include "report/friday_run.h"

#include <gtest/gtest.h>

namespace {

TEST(FridayDateTextTest, DayMonthAndYearWithoutSeparatorsOrLeadingZeros) {
  const struct {
    Date date;
    const char* text;
  } cases[] = {
      {{5, 3, 1999}, "531999"},   {{12, 3, 1999}, "1231999"}, {{12, 11, 1999}, "12111999"},
      {{11, 1, 2002}, "1112002"}, {{1, 11, 2002}, "1112002"}, {{31, 12, 2078}, "31122078"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FridayDateText(c.date), c.text) << c.text;
    EXPECT_LE(FridayDateText(c.date).size(), kFridayLineLength) << c.text;
  }
}

}  // namespace
