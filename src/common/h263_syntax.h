// The elements of the H.263 macroblock layer that take more than a table look-up.
#pragma once

#include <algorithm>
#include <optional>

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

  int step;
  int offset;
};

inline constexpr Vlc kTcoef = kVlcFor<kTcoefCodes, 10>;
inline constexpr Vlc kIntraTcoef = kVlcFor<kAdvancedIntraTcoefCodes, 10>;

// What follows the escape code, with a signed level. `extendedLevels` are those of annex T.
QUOBRIN_ALWAYS_INLINE RunLevel ReadEscapedEvent(BitReader& bits, bool extendedLevels) {
  constexpr int kExtendedLevel = -128;
  RunLevel event;
  event.last = bits.ReadFlag();
  event.run = static_cast<int>(bits.Read(6));
  event.level = bits.ReadSigned(8);
  if (extendedLevels && event.level == kExtendedLevel) {
    const uint32_t low = bits.Read(5);
    event.level = SignExtend(bits.Read(6) << 5 | low, 11);
  }
  return event;
}

enum class BlockResult { kOk, kBadCode, kTooLong };

// Reads a block's TCOEF codes from place `index` of the scan on, and calls store(place, coefficient) for each.
// readEscape(bits) gives the event that follows an escape code, or none if it is invalid.
template <typename ReadEscape, typename Store>
QUOBRIN_ALWAYS_INLINE BlockResult ReadTcoefs(BitReader& bits, Vlc codes, int index, Dequantiser dequantiser,
                                             ReadEscape readEscape, Store store) {
  for (RunLevel event{}; !event.last; ++index) {
    bits.Refill();
    const int code = codes.ReadCached(bits);
    int coefficient;
    if (code >= 0) [[likely]] {
      // No level that has a code of its own can leave the range.
      event = RunLevel::Unpack(code);
      coefficient = dequantiser.OfMagnitude(event.level, bits.ReadCached(1));
    } else {
      const std::optional<RunLevel> escaped = code == kEscapeCode ? std::optional(readEscape(bits)) : std::nullopt;
      if (!escaped) return BlockResult::kBadCode;
      event = *escaped;
      coefficient = ClipCoefficient(dequantiser.OfLevel(event.level));
    }
    index += event.run;
    if (index >= 64) return BlockResult::kTooLong;
    store(index, static_cast<int16_t>(coefficient));
  }
  bits.Refill();
  return BlockResult::kOk;
}

}  // namespace quobrin
