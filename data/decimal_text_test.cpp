// The integers' texts of the export rows against std::to_chars.
#include "data/decimal_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

/// What std::to_chars writes for value.
template <typename T>
std::string Expected(T value) {
  // The longest text of 64 bits has 20 characters: 20 digits unsigned, or a minus sign and 19
  // digits. std::to_chars writes no terminating NUL, so the string is built from the start and the
  // returned end.
  char text[32];
  return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

/// The values around every length: each power of ten, one less and one more; 0; the limits of
/// 32 and 64 bits and the places where one part of eight digits ends.
std::vector<std::uint64_t> EdgeValues() {
  std::vector<std::uint64_t> values = {0,
                                       1,
                                       9,
                                       99999999,
                                       100000000,
                                       9999999999999999,
                                       10000000000000000,
                                       (std::uint64_t{1} << 31) - 1,
                                       std::uint64_t{1} << 31,
                                       (std::uint64_t{1} << 32) - 1,
                                       std::uint64_t{1} << 32,
                                       std::uint64_t{1} << 63,
                                       std::numeric_limits<std::uint64_t>::max()};
  // The loop's end is tested after the insert and before the next multiplication, so 10^19, the
  // last power that fits, still gets its values and power itself never overflows. There power * 5
  // + 5 wraps modulo 2^64, which is defined for unsigned integers and just gives one more value.
  for (std::uint64_t power = 10;; power *= 10) {
    values.insert(values.end(), {power - 1, power, power + 1, power * 5 + 5});
    if (power > std::numeric_limits<std::uint64_t>::max() / 10) break;
  }
  // A fixed seed gives the same values on every run, so a failure can be repeated.
  std::mt19937_64 random(2027);
  for (int length = 1; length <= 20; ++length) {
    for (int i = 0; i < 200; ++i) {
      // The first digit is 1 to 9, as a leading zero would make the number shorter than length.
      std::string digits(1, static_cast<char>('1' + random() % 9));
      while (digits.size() < static_cast<std::size_t>(length)) {
        digits.push_back(static_cast<char>('0' + random() % 10));
      }
      std::uint64_t value = 0;
      // Twenty digits can exceed 18446744073709551615; from_chars then reports an error and the
      // number is left out.
      if (std::from_chars(digits.data(), digits.data() + digits.size(), value).ec == std::errc()) {
        values.push_back(value);
      }
    }
  }
  return values;
}

TEST(DecimalTextTest, UnsignedValuesAsToCharsWritesThem) {
  for (const std::uint64_t value : EdgeValues()) {
    // Room for 20 characters and a guard after it that must stay as it was.
    char text[24];
    std::fill(std::begin(text), std::end(text), '#');
    const char* const end = WriteUnsignedText(value, text);
    // The returned end alone gives the length, so a wrong end fails here even when the digits are
    // right.
    ASSERT_EQ(std::string(text, static_cast<std::size_t>(end - text)), Expected(value)) << value;
    EXPECT_EQ(std::string(text + 20, 4), "####") << value;
  }
}

TEST(DecimalTextTest, SignedValuesAsToCharsWritesThem) {
  std::vector<std::int64_t> values = {0,
                                      -1,
                                      -9,
                                      -10,
                                      std::numeric_limits<std::int32_t>::min(),
                                      std::numeric_limits<std::int32_t>::max(),
                                      std::numeric_limits<std::int64_t>::min(),
                                      std::numeric_limits<std::int64_t>::min() + 1,
                                      std::numeric_limits<std::int64_t>::max()};
  for (const std::uint64_t value : EdgeValues()) {
    // Values above the signed maximum are skipped. The rest can be negated without overflow; the
    // minimum, which has no positive counterpart, stands in the list above.
    if (value <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      values.push_back(static_cast<std::int64_t>(value));
      values.push_back(-static_cast<std::int64_t>(value));
    }
  }
  for (const std::int64_t value : values) {
    // 21 bytes and a guard of 4. The longest text, -9223372036854775808, takes 20 of them.
    char text[25];
    std::fill(std::begin(text), std::end(text), '#');
    const char* const end = WriteIntText(value, text);
    ASSERT_EQ(std::string(text, static_cast<std::size_t>(end - text)), Expected(value)) << value;
    EXPECT_EQ(std::string(text + 21, 4), "####") << value;
  }
}

TEST(DecimalTextTest, EveryValueOfAFewDigits) {
  // Below 10^6 every value: each length and each digit in every place.
  for (std::uint32_t value = 0; value < 1000000; ++value) {
    char text[24];
    const char* const end = WriteUnsignedText(value, text);
    // ASSERT ends the test at the first mismatch, where EXPECT could print up to a million.
    ASSERT_EQ(std::string(text, static_cast<std::size_t>(end - text)), Expected(value)) << value;
  }
}

TEST(DecimalTextTest, EightDigitsKeepTheirLeadingZeros) {
  struct Case {
    std::uint32_t value;
    const char* text;
  } cases[] = {
      {0, "00000000"},        {7, "00000007"},        {10000, "00010000"},
      {12345678, "12345678"}, {99999999, "99999999"}, {90000001, "90000001"},
  };
  for (const Case& c : cases) {
    // Exactly eight bytes with no room for a NUL, hence the explicit length in the comparison
    // below.
    char text[8];
    decimal_text::WriteEightDigits(c.value, text);
    EXPECT_EQ(std::string(text, 8), c.text) << c.value;
  }
}

}  // namespace
