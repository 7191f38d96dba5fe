// Text and number conversions.
#include "core/convert.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <vector>

#include "core/calendar.h"

// Converts between numbers and their text. ParseReal and ParseInt report whether the text was
// acceptable and store 0 when it was not; TextReal and TextInt pass on only the value, so bad text
// and a real 0 look alike to their callers. RealText does its own rounding on the printed digits,
// and DateIsValid splits a date text and leaves the judgement to IsValidDate.
std::string IntText(long long n) { return std::to_string(n); }

namespace {
/// Decimals up to which RealText takes the short way.
constexpr int kQuickDecimals = 2;
}  // namespace

std::string RealText(double r, int decimals) {
  if (decimals < 0) decimals = 0;
  // A sum that overflowed shows the largest finite value, never a plausible-looking 0.
  if (std::isinf(r)) r = std::copysign(std::numeric_limits<double>::max(), r);
  if (std::isnan(r)) r = 0;
  if (decimals <= kQuickDecimals && std::fabs(r) < 1e15) {
    // With so few decimals every digit a double holds lies within the exact expansion
    // printed below, so its rounding is the correct one, and to_chars gives that too but
    // for a half, which it rounds to even. A half is |r| * 2^(decimals + 1) odd.
    const double twice = std::ldexp(std::fabs(r), decimals + 1);
    if (twice != std::trunc(twice) || std::fmod(twice, 2.0) != 1.0) {
      char quick[32];
      const auto written = std::to_chars(quick, quick + sizeof quick, std::fabs(r),
                                         std::chars_format::fixed, decimals);
      std::string text(quick, written.ptr);
      if (r < 0 && text.find_first_not_of("0.") != std::string::npos)
        text.insert(text.begin(), '-');
      return text;
    }
  }
  // The exact decimal expansion (glibc prints it digit for digit), then rounded by hand so
  // that a half goes away from zero on the value as held.
  const int extra = 60;
  std::vector<char> buffer(400 + static_cast<std::size_t>(decimals) + extra);
  std::snprintf(buffer.data(), buffer.size(), "%.*f", decimals + extra, std::fabs(r));
  std::string digits(buffer.data());
  const std::size_t point = digits.find('.');
  std::string whole = digits.substr(0, point);
  std::string fraction = digits.substr(point + 1, static_cast<std::size_t>(decimals));
  const bool roundUp = digits[point + 1 + static_cast<std::size_t>(decimals)] >= '5';
  std::string all = whole + fraction;
  if (roundUp) {
    int i = static_cast<int>(all.size()) - 1;
    while (i >= 0) {
      if (all[static_cast<std::size_t>(i)] == '9') {
        all[static_cast<std::size_t>(i)] = '0';
        --i;
      } else {
        ++all[static_cast<std::size_t>(i)];
        break;
      }
    }
    if (i < 0) all.insert(all.begin(), '1');
  }
  const std::size_t wholeLength = all.size() - static_cast<std::size_t>(decimals);
  std::string text = all.substr(0, wholeLength);
  if (decimals > 0) text += "." + all.substr(wholeLength);
  const bool zero = all.find_first_not_of('0') == std::string::npos;
  if (r < 0 && !zero) text.insert(text.begin(), '-');
  return text;
}

namespace {

// Blanks at the front only; one left at the end makes ParseReal and ParseInt refuse the text.
std::string_view SkipBlanks(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  return s.substr(i);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Sign, digits, an optional fraction and an optional exponent, and nothing else.
bool IsRealText(std::string_view s) {
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  const std::size_t digitsStart = i;
  while (i < s.size() && IsDigit(s[i])) ++i;
  if (i == digitsStart) return false;
  if (i < s.size() && s[i] == '.') {
    ++i;
    const std::size_t fractionStart = i;
    while (i < s.size() && IsDigit(s[i])) ++i;
    if (i == fractionStart) return false;
  }
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    const std::size_t exponentStart = i;
    while (i < s.size() && IsDigit(s[i])) ++i;
    if (i == exponentStart) return false;
  }
  return i == s.size();
}

}  // namespace

bool ParseReal(std::string_view s, double* value) {
  // Plain digits, the usual text (a connect speed), are their whole number; strtod gives
  // the same value for up to 15 digits, all exact in a double.
  if (!s.empty() && s.size() <= 15) {
    std::int64_t whole = 0;
    std::size_t i = 0;
    while (i < s.size() && IsDigit(s[i])) whole = whole * 10 + (s[i++] - '0');
    if (i == s.size()) {
      *value = static_cast<double>(whole);
      return true;
    }
  }
  *value = 0;
  std::string text(SkipBlanks(s));
  // IsRealText wants digits on both sides of a point, so ".5" and "-.5" get a 0 and "5." loses its
  // point.
  if (!text.empty() && text[0] == '.') text.insert(text.begin(), '0');
  if (text.size() >= 2 && text[0] == '-' && text[1] == '.') text.insert(text.begin() + 1, '0');
  if (!text.empty() && text.back() == '.') text.pop_back();
  // Checked first because strtod alone would accept "inf", hexadecimal text or a number with
  // letters after it.
  if (!IsRealText(text)) return false;
  *value = std::strtod(text.c_str(), nullptr);
  if (std::isinf(*value)) {
    *value = 0;
    return false;
  }
  return true;
}

double TextReal(std::string_view s) {
  double value = 0;
  ParseReal(s, &value);
  return value;
}

bool ParseInt(std::string_view s, long* value) {
  *value = 0;
  const std::string_view text = SkipBlanks(s);
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  if (i == text.size()) return false;
  long n = 0;
  for (; i < text.size(); ++i) {
    if (!IsDigit(text[i])) return false;
    n = n * 10 + (text[i] - '0');
    // Leaving early keeps n from overflowing on a long row of digits.
    if (n > 65536) return false;
  }
  if (negative) n = -n;
  // Covers signed and unsigned 16-bit numbers together, so a caller must narrow to the one it
  // means.
  if (n < -32768 || n > 65535) return false;
  *value = n;
  return true;
}

int TextInt(std::string_view s) {
  long value = 0;
  ParseInt(s, &value);
  return static_cast<int>(value);
}

std::string UpperText(std::string_view s) {
  std::string text(s);
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

std::string WithoutControlBytes(std::string_view s) {
  std::string text(s);
  for (char& c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) c = '?';
  }
  return text;
}

std::string StripChars(std::string_view s, char c) {
  std::string text;
  text.reserve(s.size());
  for (char ch : s) {
    if (ch != c) text.push_back(ch);
  }
  return text;
}

bool DateIsValid(std::string_view s) {
  std::string digits;
  for (char c : s) {
    if (IsDigit(c)) digits.push_back(c);
  }
  // Five digits are two for the day, two for the month and at least one for the year. Separators
  // are gone by now, so "5/3/1998" becomes 531998 and fails as day 53.
  if (digits.size() < 5) return false;
  const int day = std::atoi(digits.substr(0, 2).c_str());
  const int month = std::atoi(digits.substr(2, 2).c_str());
  int year = std::atoi(digits.substr(4, 4).c_str());
  // 98 becomes 1998 and 77 becomes 2077; a year of 1000 or more stands as it is.
  if (year < 78) {
    year += 2000;
  } else if (year < 1000) {
    year += 1900;
  }
  return IsValidDate(day, month, year);
}

long long ClockUnitsOf(double hoursMinutes) {
  // Far beyond any clock value of a call (65535 hours at most), and far inside what fits
  // the result: a larger setting compares with every call as this one does.
  constexpr double kFarHours = 1e9;
  if (std::isnan(hoursMinutes)) return 0;
  const double hours = std::clamp(hoursMinutes, -kFarHours, kFarHours);
  return std::llround(hours * static_cast<double>(100 * kClockUnitsPerHundredth));
}
