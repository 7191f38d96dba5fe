// The decimal texts of integers as std::to_chars writes them, for the rows of the exports:
// inline, two digits copied at a time from a table, the length found by comparisons.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

namespace decimal_text {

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

/// The four digits of a value below 10^4, leading zeros included.
inline char* WriteFourDigits(std::uint32_t value, char* at) {
  return WritePair(value % 100, WritePair(value / 100, at));
}

/// The eight digits of a value below 10^8, leading zeros included.
inline char* WriteEightDigits(std::uint32_t value, char* at) {
  return WriteFourDigits(value % 10000, WriteFourDigits(value / 10000, at));
}

/// The digits of a value below 10^4 without leading zeros (one for 0).
inline char* WriteBelowTenThousand(std::uint32_t value, char* at) {
  if (value < 100) {
    if (value < 10) {
      *at = static_cast<char>('0' + value);
      return at + 1;
    }
    return WritePair(value, at);
  }
  if (value < 1000) {
    *at = static_cast<char>('0' + value / 100);
    return WritePair(value % 100, at + 1);
  }
  return WriteFourDigits(value, at);
}

/// The digits of a value below 10^8 without leading zeros.
inline char* WriteBelowHundredMillion(std::uint32_t value, char* at) {
  if (value < 10000) return WriteBelowTenThousand(value, at);
  return WriteFourDigits(value % 10000, WriteBelowTenThousand(value / 10000, at));
}

}  // namespace decimal_text

/// The decimal digits of value at at, as std::to_chars writes them; returns their end. At
/// most 20 characters.
inline char* WriteUnsignedText(std::uint64_t value, char* at) {
  if (value < decimal_text::kHundredMillion) [[likely]] {
    return decimal_text::WriteBelowHundredMillion(static_cast<std::uint32_t>(value), at);
  }
  // Eight digits at a time from the end; 2^64 - 1 has 20.
  const std::uint64_t high = value / decimal_text::kHundredMillion;
  if (high < decimal_text::kHundredMillion) {
    at = decimal_text::WriteBelowHundredMillion(static_cast<std::uint32_t>(high), at);
  } else {
    at = decimal_text::WriteBelowTenThousand(
        static_cast<std::uint32_t>(high / decimal_text::kHundredMillion), at);
    at = decimal_text::WriteEightDigits(
        static_cast<std::uint32_t>(high % decimal_text::kHundredMillion), at);
  }
  return decimal_text::WriteEightDigits(
      static_cast<std::uint32_t>(value % decimal_text::kHundredMillion), at);
}

/// The same for a signed value: a minus sign first when it is negative.
inline char* WriteIntText(std::int64_t value, char* at) {
  auto magnitude = static_cast<std::uint64_t>(value);
  if (value < 0) {
    *at++ = '-';
    magnitude = 0 - magnitude;  // modulo 2^64, so INT64_MIN too
  }
  return WriteUnsignedText(magnitude, at);
}
