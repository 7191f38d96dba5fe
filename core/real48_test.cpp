// The 6-byte reals: known bytes and round trips.
#include "core/real48.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(Real48Test, KnownBytes) {
  EXPECT_EQ(ToReal48(1.0), (Real48Bytes{0x81, 0, 0, 0, 0, 0}));
  EXPECT_EQ(ToReal48(0.5), (Real48Bytes{0x80, 0, 0, 0, 0, 0}));
  EXPECT_EQ(ToReal48(0.0), (Real48Bytes{0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(ToReal48(-1.0), (Real48Bytes{0x81, 0, 0, 0, 0, 0x80}));
  EXPECT_EQ(ToReal48(3.0), (Real48Bytes{0x82, 0, 0, 0, 0, 0x40}));
  // A zero exponent byte alone makes the value zero, whatever the fraction and sign bits hold.
  const std::uint8_t zeroExponent[6] = {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(Real48ToDouble(zeroExponent), 0.0);
}

TEST(Real48Test, RoundTripKeepsThirtyNineBits) {
  for (double v : {0.25, 1.5, 2.0, 19.3, 0.1, 123456.789, -0.75, 999999.0, 1e-30}) {
    const double back = RoundToReal48(v);
    // Rounding is off by at most half a fraction unit, 2^-40 or about 9.1e-13 of the value, so
    // 2e-12 leaves room.
    EXPECT_NEAR(back, v, std::fabs(v) * 2e-12) << v;
    // A value stored once must not drift when it is stored again.
    EXPECT_EQ(ToReal48(back), ToReal48(v)) << v;
  }
}

}  // namespace
