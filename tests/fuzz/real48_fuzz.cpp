// 6-byte reals: every six bytes decode to a finite value that encodes back to the same bytes,
// and every double stores as the nearest real (or zero or the largest real), stably.
#include <cmath>
#include <cstring>

#include "core/real48.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

constexpr double kLargestReal = 0x1.fffffffffep+126;  // (2 - 2^-39) * 2^126

void CheckBytes(const std::uint8_t* bytes) {
  const double value = Real48ToDouble(bytes);
  fuzz::Check(std::isfinite(value), "a real decodes to a finite value");
  const Real48Bytes again = ToReal48(value);
  if (bytes[0] == 0) {
    fuzz::Check(value == 0 && again == Real48Bytes{}, "exponent 0 is zero");
  } else {
    fuzz::Check(std::memcmp(again.data(), bytes, 6) == 0, "decode then encode gives the bytes");
  }
}

void CheckDouble(double v) {
  const double stored = RoundToReal48(v);
  fuzz::Check(std::isfinite(stored), "a stored value is finite");
  fuzz::Check(RoundToReal48(stored) == stored, "storing is stable");
  if (std::isnan(v)) {
    fuzz::Check(stored == 0, "NaN stores as 0");
    return;
  }
  fuzz::Check(stored == 0 || std::signbit(stored) == std::signbit(v), "the sign is kept");
  const double magnitude = std::fabs(v);
  if (magnitude >= kLargestReal) {
    fuzz::Check(std::fabs(stored) == kLargestReal, "too large stores as the largest real");
  } else if (magnitude >= 0x1p-128) {
    // Nearest of 39 fraction bits: off by at most half a unit, 2^-40 of the value.
    fuzz::Check(std::fabs(stored - v) <= magnitude * 0x1p-40, "rounded to the nearest real");
  } else {
    fuzz::Check(stored == 0 || std::fabs(stored) == 0x1p-128, "below the range: 0 or smallest");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  for (std::size_t i = 0; i + 6 <= size; i += 6) CheckBytes(data + i);
  for (std::size_t i = 0; i + 8 <= size; i += 8) {
    double v = 0;
    std::memcpy(&v, data + i, sizeof v);
    CheckDouble(v);
  }
  return 0;
}
