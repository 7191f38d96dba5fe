// Text and number conversions.
#include "core/convert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

namespace {

// Runs the conversions of core/convert.h over tables of inputs and expected results, with the
// edges as the main cases: halves, overflow, range ends, stray blanks and calendar limits. The
// table loops print the failing input, since the assertion's own line is the same for every row.
// The tests share no state and can run in any order.
TEST(RealTextTest, RoundsHalvesAwayFromZero) {
  struct Case {
    double value;
    int decimals;
    const char* text;
  } cases[] = {
      {0.125, 2, "0.13"},
      {2.5, 0, "3"},
      {-2.5, 0, "-3"},
      {1.5, 0, "2"},
      {0.5, 0, "1"},
      {0.4, 0, "0"},
      {-0.004, 2, "0.00"},
      {-0.005, 2, "-0.01"},
      {19.3, 2, "19.30"},
      {8.0, 2, "8.00"},
      {999999, 3, "999999.000"},
      {2.675, 2, "2.67"},  // held as 2.67499999...: the value as held rounds down
      {99.95, 1, "100.0"},
      {0, 0, "0"},
      {123456789.0, 0, "123456789"},
      {19.8, 1, "19.8"},
      {-0.0, 2, "0.00"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RealText(c.value, c.decimals), c.text) << c.value << " with " << c.decimals;
  }
}

// Values of up to two decimals take a shorter way than the exact expansion; halves and the
// values beside them must come out as they do the long way.
TEST(RealTextTest, FewDecimalsRoundAsTheExactExpansion) {
  struct Case {
    double value;
    int decimals;
    const char* text;
  } cases[] = {
      {0.375, 2, "0.38"},
      {0.625, 2, "0.63"},
      {-0.875, 2, "-0.88"},
      {0.25, 1, "0.3"},
      {-0.75, 1, "-0.8"},
      {1234567.125, 2, "1234567.13"},
      {0.1249999999, 2, "0.12"},
      {0.1250000001, 2, "0.13"},
      {0.015, 2, "0.01"},  // held as 0.01499999...
      {0.0049, 2, "0.00"},
      {-0.0049, 2, "0.00"},
      {999999999999999.0, 2, "999999999999999.00"},
      {1e15, 2, "1000000000000000.00"},
      {1e15 + 0.125, 2, "1000000000000000.13"},  // the long way, a half
      {4503599627370497.0, 0, "4503599627370497"},
      {0.0625, 3, "0.063"},  // three decimals: the long way
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RealText(c.value, c.decimals), c.text) << c.value << " with " << c.decimals;
  }
}

// A call's minutes, seconds / 60 as a double, with two decimals: 100 s / 60 is 5 s / 3
// hundredths, never within a rounding error of a half, so the text is that rounded.
TEST(RealTextTest, MinutesOfSecondsShowTheirHundredths) {
  for (long long seconds = 0; seconds < 400000; seconds += 7) {
    const long long hundredths = (5 * seconds + 1) / 3;  // 5 s / 3 rounded (a third at most)
    std::string expected = std::to_string(hundredths / 100) + ".";
    expected += static_cast<char>('0' + hundredths / 10 % 10);
    expected += static_cast<char>('0' + hundredths % 10);
    ASSERT_EQ(RealText(static_cast<double>(seconds) / 60.0, 2), expected) << seconds;
    ASSERT_EQ(RealText(-static_cast<double>(seconds) / 60.0, 2),
              seconds == 0 ? expected : "-" + expected)
        << seconds;
  }
}

TEST(RealTextTest, OverflowedSumsShowTheLargestFiniteValue) {
  // 1e308 start units for two calls: the sum is infinite and must not read as 0.
  const double overflowed = 1e308 * 2;
  const std::string largest = RealText(std::numeric_limits<double>::max(), 2);
  EXPECT_EQ(largest.substr(0, 20), "17976931348623157081");
  // The largest double is about 1.8e308, so 309 digits stand before the point; the other 3
  // characters are the point and two decimals.
  EXPECT_EQ(largest.size(), 309u + 3u);
  EXPECT_EQ(RealText(overflowed, 2), largest);
  EXPECT_EQ(RealText(-overflowed, 2), "-" + largest);
  EXPECT_EQ(RealText(std::nan(""), 2), "0.00");
}

TEST(TextRealTest, ReadsNumbersAndRejectsBadText) {
  struct Case {
    const char* text;
    double value;
  } cases[] = {
      {"1.200", 1.2},   {"  19.30", 19.3}, {".5", 0.5},  {"-.5", -0.5}, {"5.", 5},
      {"0.105", 0.105}, {"", 0},           {"abc", 0},   {"1.2 ", 0},   {"1,5", 0},
      {"-", 0},         {".", 0},          {"1e2", 100}, {"+3", 3},     {"1.2.3", 0},
      {"1000", 1000},   {"0.100", 0.1},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(TextReal(c.text), c.value) << '"' << c.text << '"';
  }
}

// Texts of digits only (connect speeds) are read without strtod: the value must be the same
// to the last bit, on both sides of the length where that shortcut ends.
TEST(TextRealTest, DigitsGiveStrtodsValue) {
  // Whole numbers of 15 digits fit a double exactly, while 9007199254740993 is 2^53 + 1, which
  // does not, so there strtod's rounding has to be matched.
  for (const char* text : {"0", "7", "007", "2400", "28800", "115200", "999999999999999",
                           "9007199254740993", "12345678901234567890123", "0000000000000001"}) {
    // EXPECT_EQ is needed here: EXPECT_DOUBLE_EQ accepts values a few units apart in the last
    // place.
    EXPECT_EQ(TextReal(text), std::strtod(text, nullptr)) << text;
  }
}

TEST(TextIntTest, SixteenBitRangeAndBadText) {
  struct Case {
    const char* text;
    int value;
  } cases[] = {
      {"7", 7},  {" 65535", 65535}, {"65536", 0}, {"-32768", -32768}, {"-32769", 0},
      {"9 ", 0}, {"", 0},           {"x1", 0},    {"0012", 12},       {"+5", 5},
  };
  for (const Case& c : cases) EXPECT_EQ(TextInt(c.text), c.value) << '"' << c.text << '"';
}

TEST(TextTest, UpperAndStrip) {
  EXPECT_EQ(UpperText("NoScreen-1/ä"), "NOSCREEN-1/ä");
  EXPECT_EQ(StripChars("/no-scr/een", '/'), "no-screen");
  EXPECT_EQ(IntText(-42), "-42");
}

TEST(TextTest, ControlBytesBecomeQuestionMarks) {
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {"plain text", "plain text"},
      {"CR\rLF\nTAB\t", "CR?LF?TAB?"},
      {std::string("NUL\0end", 7), "NUL?end"},
      {"\x01INTL 1:1/1 2:2/2", "?INTL 1:1/1 2:2/2"},
      {"\x1b[2J\x1f\x7f", "?[2J??"},
      {"\x20\x7e\x80\x8e\xe1\xff", "\x20\x7e\x80\x8e\xe1\xff"},  // CP437 letters stay
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(WithoutControlBytes(c.in), c.out) << c.in;
}

// The year 2000 is divisible by 400 and has a 29 February, 1900 is not and has none. Short years
// are expanded first: "77" is 2077 and "0" is 2000, both in range, while "05/03" has no year
// digits and fails.
TEST(DateIsValidTest, Edges) {
  struct Case {
    const char* text;
    bool valid;
  } cases[] = {
      {"05/03/1998", true},  {"29/02/2000", true},  {"29/02/1900", false}, {"29/02/1998", false},
      {"30/02/1998", false}, {"31/04/1998", false}, {"00/03/1998", false}, {"05/13/1998", false},
      {"05/00/1998", false}, {"05/03/2078", true},  {"05/03/2079", false}, {"05/03/1899", false},
      {"05/03/98", true},    {"05/03/77", true},    {"05/03/0", true},     {"05/03", false},
      {"31/12/1999", true},  {"28/02/1997", true},
  };
  for (const Case& c : cases) EXPECT_EQ(DateIsValid(c.text), c.valid) << c.text;
}

TEST(ClockUnitsTest, ClockValuesCompareExactly) {
  EXPECT_EQ(ClockUnitsOf(7.56), 756 * kClockUnitsPerHundredth);
  // The sum may differ from the literal 7.56 in its last bit, yet both must land on 7560000.
  EXPECT_EQ(ClockUnitsOf(7 + 56 / 100.0), 756 * kClockUnitsPerHundredth);
  EXPECT_EQ(ClockUnitsOf(19.3), 1930 * kClockUnitsPerHundredth);
  EXPECT_EQ(ClockUnitsOf(8.05), 805 * kClockUnitsPerHundredth);
  // Half a hundredth has to survive: 800.5 hundredths of 10000 units are 8005000.
  EXPECT_EQ(ClockUnitsOf(8.005), 8005000);
  EXPECT_EQ(ClockUnitsOf(8.015), 8015000);
}

// A hand-edited setting far out of range compares with every call's clock value as its
// sign says (1e13 hours would overflow the conversion and make every call a night call).
TEST(ClockUnitsTest, ValuesFarOutOfRangeStayOnTheirSide) {
  const long long latestCall =
      65535LL * 100 * kClockUnitsPerHundredth + 59 * kClockUnitsPerHundredth;
  for (const double far : {1e13, 1e300, std::numeric_limits<double>::infinity()}) {
    SCOPED_TRACE(far);
    EXPECT_GT(ClockUnitsOf(far), latestCall);
    EXPECT_LT(ClockUnitsOf(-far), 0);
  }
  EXPECT_EQ(ClockUnitsOf(std::nan("")), 0);
  EXPECT_EQ(ClockUnitsOf(24), 24'000'000);
}

}  // namespace
