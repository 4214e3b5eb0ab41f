// Small integer operations that every decoder needs.
#pragma once

#include <algorithm>
#include <cstdint>

// For the few functions of a hot loop whose state must stay in registers.
#define QUOBRIN_ALWAYS_INLINE inline __attribute__((always_inline))
#define QUOBRIN_INLINE_LAMBDA __attribute__((always_inline))

namespace quobrin {

// For non-negative values.
constexpr int DivideRoundingUp(int value, int divisor) { return (value + divisor - 1) / divisor; }
constexpr int AlignUp(int value, int multiple) { return DivideRoundingUp(value, multiple) * multiple; }

// The operator // of the MPEG standards: halves go away from zero. The divisor is positive.
template <typename Integer>
constexpr Integer DivideRoundingToNearest(Integer value, Integer divisor) {
  return (value + (value > 0 ? divisor : -divisor) / 2) / divisor;
}

constexpr uint8_t ClipPixel(int value) { return static_cast<uint8_t>(std::clamp(value, 0, 255)); }

constexpr int16_t SaturateToInt16(int value) { return static_cast<int16_t>(std::clamp(value, INT16_MIN, INT16_MAX)); }

constexpr int Median(int a, int b, int c) { return std::max(std::min(a, b), std::min(std::max(a, b), c)); }

// Two signed bytes in a 16-bit word, the first in the lower byte: the weights of a multiply-add of byte pairs.
constexpr int16_t BytePair(int first, int second) { return static_cast<int16_t>(second * 256 + (first & 0xFF)); }

// An array of which every element is `value`, such as a constant of a SIMD kernel in all its lanes.
template <typename Array>
constexpr Array Filled(typename Array::value_type value) {
  Array values{};
  values.fill(value);
  return values;
}

// The low `bits` bits of `value`, 1 to 32, as a two's complement number.
constexpr int32_t SignExtend(uint32_t value, int bits) {
  return static_cast<int32_t>(value << (32 - bits)) >> (32 - bits);
}

// Branch-free, because sign bits are not predictable.
constexpr int NegateIf(bool negative, int value) {
  const int mask = -static_cast<int>(negative);
  return (value ^ mask) - mask;
}

}  // namespace quobrin
