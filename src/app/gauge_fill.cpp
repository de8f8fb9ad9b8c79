#include "gauge_fill.h"

#include <cstdint>

namespace app {

namespace {

// 0.01 in extended precision: kHundredthMantissa × 2^kHundredthExponent,
// rounded to nearest (the exact value is ...034.24 × 2^-70).
constexpr std::uint64_t kHundredthMantissa = 0xA3D70A3D70A3D70AULL;
constexpr int kHundredthExponent = -70;

struct U128 {
  std::uint64_t hi = 0;
  std::uint64_t lo = 0;
};

// value = mantissa × 2^exponent
struct Extended {
  std::uint64_t mantissa = 0;
  int exponent = 0;
};

U128 Multiply(std::uint64_t a, std::uint32_t b) {
  const std::uint64_t high = (a >> 32) * b;
  const std::uint64_t low = (a & 0xFFFFFFFFULL) * b;
  U128 r;
  r.lo = low + (high << 32);
  r.hi = (high >> 32) + (r.lo < low ? 1 : 0);
  return r;
}

int BitLength(const U128& v) {
  int bits = 0;
  for (std::uint64_t word = v.hi ? v.hi : v.lo; word; word >>= 1) ++bits;
  return v.hi ? bits + 64 : bits;
}

// Rounds an exact product to a 64-bit mantissa, to nearest, ties to even,
// as the processor's extended arithmetic does.
Extended RoundToExtended(const U128& v, int exponent) {
  const int shift = BitLength(v) - 64;
  if (shift <= 0) return {v.lo, exponent};
  // 0 < shift < 64: the products here never exceed 2^127.
  const std::uint64_t kept = (v.lo >> shift) | (v.hi << (64 - shift));
  const std::uint64_t dropped = v.lo & ((1ULL << shift) - 1);
  const std::uint64_t half = 1ULL << (shift - 1);
  Extended r{kept, exponent + shift};
  if (dropped > half || (dropped == half && (kept & 1))) {
    if (++r.mantissa == 0) r = {1ULL << 63, r.exponent + 1};
  }
  return r;
}

}  // namespace

int ExtendedBarFill(int width, int percent) {
  if (width <= 0 || percent <= 0) return 0;
  const Extended fraction = RoundToExtended(Multiply(kHundredthMantissa, static_cast<std::uint32_t>(percent)),
                                            kHundredthExponent);
  const Extended size =
      RoundToExtended(Multiply(fraction.mantissa, static_cast<std::uint32_t>(width)), fraction.exponent);
  // Truncate toward zero: the value is below 2^31, so the exponent is negative
  // or the mantissa is small enough to shift left.
  std::uint64_t whole = 0;
  if (size.exponent <= -64)
    whole = 0;
  else if (size.exponent < 0)
    whole = size.mantissa >> -size.exponent;
  else
    whole = size.mantissa << size.exponent;
  return whole > static_cast<std::uint64_t>(width) ? width : static_cast<int>(whole);
}

}  // namespace app
