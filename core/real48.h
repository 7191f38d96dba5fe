// The 6-byte real of the DOS files: exponent byte biased by 129 (0 means zero), then a
// 39-bit fraction, least significant byte first, with the sign in the top bit of byte 5.
#pragma once

#include <array>
#include <cstdint>

using Real48Bytes = std::array<std::uint8_t, 6>;

/// Value of the six bytes at p.
double Real48ToDouble(const std::uint8_t* p);
/// The six bytes of v, its fraction rounded to the nearest 39-bit value; values too small
/// for the exponent give zero, values too large the largest real of the sign.
void DoubleToReal48(double v, std::uint8_t* p);
Real48Bytes ToReal48(double v);
/// v as it reads back after being stored.
double RoundToReal48(double v);
