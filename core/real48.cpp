// Conversion between doubles and the 6-byte reals of the DOS files.
#include "core/real48.h"

#include <cmath>
#include <cstring>

namespace {
constexpr double kFractionScale = 549755813888.0;  // 2^39
constexpr std::uint64_t kFractionLimit = 1ULL << 39;
}  // namespace

double Real48ToDouble(const std::uint8_t* p) {
  if (p[0] == 0) return 0.0;
  std::uint64_t fraction = 0;
  // Byte 5 goes in first, so its top bit, the sign, ends up as bit 39.
  for (int i = 5; i >= 1; --i) fraction = (fraction << 8) | p[i];
  const bool negative = (fraction & (1ULL << 39)) != 0;
  fraction &= kFractionLimit - 1;
  const double mantissa = 1.0 + static_cast<double>(fraction) / kFractionScale;
  const double value = std::ldexp(mantissa, static_cast<int>(p[0]) - 129);
  return negative ? -value : value;
}

void DoubleToReal48(double v, std::uint8_t* p) {
  std::memset(p, 0, 6);
  // NaN has no form of its own and is stored as zero; -0.0 loses its sign.
  if (v == 0.0 || std::isnan(v)) return;
  const bool negative = v < 0;
  double magnitude = std::fabs(v);
  std::uint64_t fraction = 0;
  int exponent = 255;
  if (!std::isinf(magnitude)) {
    int binaryExponent = 0;
    const double m = std::frexp(magnitude, &binaryExponent);  // magnitude = m * 2^e, m in [0.5, 1)
    // Real48ToDouble expects a mantissa in [1, 2), which is 2m, so the bias here is 128, not 129:
    // 3.0 is 0.75 * 2^2, giving exponent 130 and fraction 0.5 * 2^39, top byte 0x40.
    exponent = binaryExponent + 128;
    fraction = static_cast<std::uint64_t>(std::llround((2.0 * m - 1.0) * kFractionScale));
    // Rounding can reach 2^39, which would spill into the sign bit; the value is then exactly the
    // next power of two.
    if (fraction >= kFractionLimit) {
      fraction = 0;
      ++exponent;
    }
  }
  // Tested after the carry, so a value rounded up to exponent 1 is kept.
  if (exponent <= 0) return;  // below the smallest real: zero
  if (exponent > 255 || std::isinf(magnitude)) {
    exponent = 255;
    fraction = kFractionLimit - 1;
  }
  p[0] = static_cast<std::uint8_t>(exponent);
  if (negative) fraction |= kFractionLimit;
  for (int i = 1; i <= 5; ++i) {
    p[i] = static_cast<std::uint8_t>(fraction & 0xFF);
    fraction >>= 8;
  }
}

Real48Bytes ToReal48(double v) {
  Real48Bytes bytes{};
  DoubleToReal48(v, bytes.data());
  return bytes;
}

double RoundToReal48(double v) {
  const Real48Bytes bytes = ToReal48(v);
  return Real48ToDouble(bytes.data());
}
