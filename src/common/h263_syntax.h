// The elements of the H.263 macroblock layer that take more than a table look-up.
#pragma once

#include <algorithm>

#include "common/h263_codes.h"

namespace quobrin {

inline constexpr int kMaxQuant = 31;

// DQUANT, or its form of annex T, which may give the forbidden quantiser 0.
inline int ReadDquant(BitReader& bits, int quant, bool modifiedQuantisation) {
  if (!modifiedQuantisation) return std::clamp(quant + kDquantSteps[bits.Read(2)], 1, kMaxQuant);
  return bits.ReadFlag() ? kModifiedDquant[quant][bits.Read(1)] : static_cast<int>(bits.Read(5));
}

// How a predictor and a difference make a vector.
enum class VectorRange {
  kBaseline,   // Wraps into -16 to 15.5 samples.
  kExtended,   // Annex D without PLUSPTYPE: reaches 31.5 samples, on the predictor's side.
  kUnlimited,  // Annex D with PLUSPTYPE.
};

// For one component, in half samples.
constexpr int AddMvd(int predicted, int difference, VectorRange range) {
  const int sum = predicted + difference;
  if (range == VectorRange::kBaseline) return sum > 31 ? sum - 64 : sum < -32 ? sum + 64 : sum;
  if (range == VectorRange::kExtended && predicted > 32 && sum > 63) return sum - 64;
  if (range == VectorRange::kExtended && predicted < -31 && sum < -63) return sum + 64;
  return sum;
}

// One component in the code of H.263 table D.3, or kInvalidCode if it would cross the widest picture more than twice.
inline int ReadUnlimitedMvd(BitReader& bits, int maxPictureWidth) {
  if (bits.ReadFlag()) return 0;
  for (int magnitude = 1; magnitude <= 4 * maxPictureWidth;) {
    const bool bit = bits.ReadFlag();
    if (!bits.ReadFlag()) return NegateIf(bit, magnitude);
    magnitude = 2 * magnitude + bit;
  }
  return kInvalidCode;
}

// INTRADC (H.263 table 15): the DC coefficient of an intra block from its 8-bit code, where 255 stands for 128.
constexpr int16_t IntraDcCoefficient(uint32_t code) { return static_cast<int16_t>(8 * (code == 255 ? 128 : code)); }

inline constexpr int kMaxCoefficient = 2047;

constexpr int16_t ClipCoefficient(int value) {
  return static_cast<int16_t>(std::clamp(value, -kMaxCoefficient - 1, kMaxCoefficient));
}

struct Dequantiser {
  static constexpr Dequantiser Ordinary(int quant) { return {2 * quant, (quant - 1) | 1}; }
  static constexpr Dequantiser AdvancedIntra(int quant) { return {2 * quant, 0}; }
  static constexpr Dequantiser None() { return {1, 0}; }

  // Neither clips.
  constexpr int OfMagnitude(int magnitude, bool negative) const {
    return NegateIf(negative, magnitude * step + offset);
  }
  constexpr int OfLevel(int level) const { return level == 0 ? 0 : level * step + NegateIf(level < 0, offset); }
  // Of a level and its sign as one number, 2 * level + negative, which is how TCOEF codes give them.
  constexpr int OfSignedLevel(int signedLevel) const { return OfMagnitude(signedLevel >> 1, (signedLevel & 1) != 0); }

  int step;
  int offset;
};

}  // namespace quobrin
