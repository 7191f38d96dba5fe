// The decimal texts of integers as std::to_chars writes them, for the rows of the exports:
// inline and without a branch on the length for values below 10^8, eight digits made at
// once in one 64-bit number and stored whole.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace decimal_text {

static_assert(std::endian::native == std::endian::little, "digits are stored lowest byte first");

/// "00" to "99", two characters each.
inline constexpr std::array<char, 200> kDigitPairs = [] {
  std::array<char, 200> pairs{};
  for (int i = 0; i < 100; ++i) {
    pairs[static_cast<std::size_t>(2 * i)] = static_cast<char>('0' + i / 10);
    pairs[static_cast<std::size_t>(2 * i + 1)] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();

inline constexpr std::uint32_t kHundredMillion = 100000000;

/// The two digits of a value below 100 at at; returns their end.
inline char* WritePair(std::uint32_t value, char* at) {
  std::memcpy(at, &kDigitPairs[static_cast<std::size_t>(value) * 2], 2);
  return at + 2;
}

/// The count of decimal digits of a value below 10^8 (1 for 0), from its count of bits.
inline int DecimalLength(std::uint32_t value) {
  static constexpr std::uint32_t kPowers[] = {0,      10,      100,      1000,     10000,
                                              100000, 1000000, 10000000, 100000000};
  // 1233 / 4096 is just above log10(2): the guess is the length or one more.
  const int guess = (std::bit_width(value | 1) * 1233) >> 12;
  return guess + 1 - (value < kPowers[guess] ? 1 : 0);
}

/// The eight digits of a value below 10^8, leading zeros included, as the bytes of a
/// number, the first digit lowest: the value is split into halves, quarters and digits in
/// the lanes of one 64-bit number (each quotient a product and a shift) instead of a digit
/// at a time.
inline std::uint64_t EightDigits(std::uint32_t value) {
  std::uint64_t lanes = (value / 10000) | (std::uint64_t{value % 10000} << 32);
  std::uint64_t quotients = ((lanes * 10486) >> 20) & 0x0000007F0000007Fu;  // / 100 below 10^4
  lanes = quotients | ((lanes - quotients * 100) << 16);
  quotients = ((lanes * 103) >> 10) & 0x000F000F000F000Fu;  // / 10 below 100
  lanes = quotients | ((lanes - quotients * 10) << 8);
  return lanes + 0x3030303030303030u;
}

/// The eight digits of a value below 10^8, leading zeros included.
inline char* WriteEightDigits(std::uint32_t value, char* at) {
  const std::uint64_t digits = EightDigits(value);
  std::memcpy(at, &digits, sizeof digits);
  return at + sizeof digits;
}

/// The digits of a value below 10^8 without leading zeros; the eight characters at at are
/// written, those past the digits over with the leading zeros' places.
inline char* WriteBelowHundredMillion(std::uint32_t value, char* at) {
  const int length = DecimalLength(value);
  const std::uint64_t digits = EightDigits(value) >> (8 * (8 - length));
  std::memcpy(at, &digits, sizeof digits);
  return at + length;
}

}  // namespace decimal_text

/// The decimal digits of value at at, as std::to_chars writes them; returns their end. At
/// has room for 20 characters: those past the digits may be written over.
inline char* WriteUnsignedText(std::uint64_t value, char* at) {
  if (value < decimal_text::kHundredMillion) [[likely]] {
    return decimal_text::WriteBelowHundredMillion(static_cast<std::uint32_t>(value), at);
  }
  // Eight digits at a time from the end; 2^64 - 1 has 20.
  const std::uint64_t high = value / decimal_text::kHundredMillion;
  if (high < decimal_text::kHundredMillion) {
    at = decimal_text::WriteBelowHundredMillion(static_cast<std::uint32_t>(high), at);
  } else {
    at = decimal_text::WriteBelowHundredMillion(
        static_cast<std::uint32_t>(high / decimal_text::kHundredMillion), at);
    at = decimal_text::WriteEightDigits(
        static_cast<std::uint32_t>(high % decimal_text::kHundredMillion), at);
  }
  return decimal_text::WriteEightDigits(
      static_cast<std::uint32_t>(value % decimal_text::kHundredMillion), at);
}

/// The same for a signed value: a minus sign first when it is negative (21 characters).
inline char* WriteIntText(std::int64_t value, char* at) {
  auto magnitude = static_cast<std::uint64_t>(value);
  if (value < 0) {
    *at++ = '-';
    magnitude = 0 - magnitude;  // modulo 2^64, so INT64_MIN too
  }
  return WriteUnsignedText(magnitude, at);
}
