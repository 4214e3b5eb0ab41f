// The elements of the H.263 macroblock layer that take more than a table look-up.
#pragma once

#include <algorithm>
#include <array>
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
  // Of a TCOEF event packed as SignedEvent does.
  constexpr int OfEvent(int event) const;

  int step;
  int offset;
};

// A TCOEF event as the loop below takes it apart: the level, its sign, the run with the coefficient itself, and LAST.
struct SignedEvent {
  static constexpr int Pack(RunLevel event, bool negative) {
    return event.level << 8 | int{negative} << 7 | (event.run + 1) << 1 | int{event.last};
  }

  static constexpr int Level(int value) { return value >> 8; }
  static constexpr bool Negative(int value) { return (value >> 7 & 1) != 0; }
  static constexpr int Advance(int value) { return value >> 1 & 63; }
  static constexpr bool Last(int value) { return (value & 1) != 0; }
  // The level and the sign together: 2 * level + negative.
  static constexpr int SignedLevel(int value) { return value >> 7; }
};

constexpr int Dequantiser::OfEvent(int event) const {
  return OfMagnitude(SignedEvent::Level(event), SignedEvent::Negative(event));
}

// A TCOEF code list with each code's sign bit made part of it, so that one look-up reads both. The escape, which has no
// sign, leaves an empty place.
template <const auto& kCodes>
inline constexpr auto kSignedTcoefCodes = [] {
  std::array<VlcCode, 2 * std::size(kCodes)> codes{};
  auto next = codes.begin();
  for (const VlcCode& code : kCodes) {
    if (code.value < 0) {
      *next++ = code;
      continue;
    }
    for (const bool negative : {false, true}) {
      *next++ = {code.bits << 1 | negative, code.length + 1, SignedEvent::Pack(RunLevel::Unpack(code.value), negative)};
    }
  }
  return codes;
}();

inline constexpr Vlc kTcoef = kVlcFor<kSignedTcoefCodes<kTcoefCodes>, 11>;
inline constexpr Vlc kIntraTcoef = kVlcFor<kSignedTcoefCodes<kAdvancedIntraTcoefCodes>, 11>;

// With its sign, and the escape code included.
inline constexpr int kMaxTcoefLength = 13;
constexpr bool FitsTcoefLength(std::span<const VlcCode> codes) {
  return std::all_of(codes.begin(), codes.end(), [](const VlcCode& code) { return code.length <= kMaxTcoefLength; });
}
static_assert(FitsTcoefLength(kSignedTcoefCodes<kTcoefCodes>));
static_assert(FitsTcoefLength(kSignedTcoefCodes<kAdvancedIntraTcoefCodes>));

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

// Reads a block's TCOEF codes, from kTcoef or kIntraTcoef, from place `index` of the scan on, and calls
// store(place, coefficient) for each. readEscape(bits) gives the event that follows an escape code, or none if it is
// invalid. `dequantiser` is a Dequantiser or has its OfEvent and OfLevel.
template <typename Dequantise, typename ReadEscape, typename Store>
QUOBRIN_ALWAYS_INLINE BlockResult ReadTcoefs(BitReader& bits, Vlc codes, int index, Dequantise dequantiser,
                                             ReadEscape readEscape, Store store) {
  // A refill leaves room for this many of the longest codes. An escape refills by itself.
  constexpr int kCodesPerRefill = BitReader::kBitsAfterRefill / kMaxTcoefLength;
  const auto end = [&bits](BlockResult result) {
    bits.Refill();
    return result;
  };
  int place = index - 1;
  for (;;) {
    bits.Refill();
    for (int i = 0; i < kCodesPerRefill; ++i) {
      const int code = codes.ReadCached(bits);
      bool last;
      int coefficient;
      if (code >= 0) [[likely]] {
        // No level that has a code of its own can leave the range.
        place += SignedEvent::Advance(code);
        last = SignedEvent::Last(code);
        coefficient = dequantiser.OfEvent(code);
      } else {
        bits.Refill();
        const std::optional<RunLevel> escaped = code == kEscapeCode ? std::optional(readEscape(bits)) : std::nullopt;
        if (!escaped) return end(BlockResult::kBadCode);
        bits.Refill();
        place += escaped->run + 1;
        last = escaped->last;
        coefficient = ClipCoefficient(dequantiser.OfLevel(escaped->level));
      }
      if (place >= 64) return end(BlockResult::kTooLong);
      store(place, static_cast<int16_t>(coefficient));
      if (last) return end(BlockResult::kOk);
    }
  }
}

}  // namespace quobrin
