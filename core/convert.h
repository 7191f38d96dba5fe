// Text and number conversions as the screens and files use them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

/// Plain decimal, a minus sign for negative numbers.
std::string IntText(long long n);
/// r with d decimals, halves rounded away from zero on the value as held, no leading blanks;
/// a value that rounds to zero has no minus sign. An infinite r (a sum that overflowed) is
/// shown as the largest finite value of its sign; NaN as 0.
std::string RealText(double r, int decimals);
/// Leading blanks skipped; "0" goes before a leading "." (also after "-"); a trailing "." is
/// cut; empty or bad text (a trailing blank included) gives 0.
double TextReal(std::string_view s);
/// Whole number from -32768 to 65535 after leading blanks; empty, bad or out of range gives 0.
int TextInt(std::string_view s);
/// TextReal, also telling whether the text converted (empty text does not).
bool ParseReal(std::string_view s, double* value);
/// TextInt, also telling whether the text converted.
bool ParseInt(std::string_view s, long* value);
std::string UpperText(std::string_view s);
/// s with every control byte (0-31 and 127) as '?': a text from a file that goes into a
/// message or a results line can then never end a line, start a control line or end the
/// message early. The code page 437 letters (128-255) stay.
std::string WithoutControlBytes(std::string_view s);
std::string StripChars(std::string_view s, char c);
/// Digits 1-2 are the day, 3-4 the month, 5 on the year (below 78: +2000, below 1000: +1900);
/// other characters are skipped. Month 1-12, year 1900-2078, day within the month.
bool DateIsValid(std::string_view s);
/// Clock units in one hundredth of an hour-unit (a minute of hours.minutes).
constexpr long long kClockUnitsPerHundredth = 10000;
/// Times of day as hours.minutes in millionths, where a call's clock value and a setting
/// of up to six decimals are both exact: 7.56 and 07:56 both give 7560000, 8.005 gives
/// 8005000. Defined for every value: one beyond 1e9 hours counts as 1e9 hours (later than
/// every call), NaN as 0.
long long ClockUnitsOf(double hoursMinutes);
