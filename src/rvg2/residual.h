// The coefficients of one block: INTRADC and TCOEF, with the codes of H.263 annexes I and S and the levels of annex T.
#pragma once

#include <algorithm>

#include "common/h263_codes.h"
#include "common/scans.h"
#include "rvg2/macroblock.h"

namespace quobrin::rvg2 {

inline constexpr int kMinLevel = -2048;
inline constexpr int kMaxLevel = 2047;

inline constexpr Vlc kTcoef = kVlcFor<kTcoefCodes, 10>;
inline constexpr Vlc kIntraTcoef = kVlcFor<kAdvancedIntraTcoefCodes, 10>;

// A level's magnitude becomes step * magnitude + offset.
struct Dequantiser {
  static constexpr Dequantiser Ordinary(int quant) { return {2 * quant, (quant - 1) | 1}; }
  static constexpr Dequantiser AdvancedIntra(int quant) { return {2 * quant, 0}; }

  int step;
  int offset;
};

enum class BlockResult { kOk, kBadCode, kTooLong };

// What follows the escape code. A level of 0 is invalid.
QUOBRIN_ALWAYS_INLINE RunLevel ReadEscapedEvent(BitReader& bits) {
  constexpr int kExtendedLevel = -128;
  RunLevel event;
  event.last = bits.ReadFlag();
  event.run = static_cast<int>(bits.Read(6));
  event.level = bits.ReadSigned(8);
  if (event.level == kExtendedLevel) {
    const uint32_t low = bits.Read(5);
    event.level = SignExtend(bits.Read(6) << 5 | low, 11);
  }
  return event;
}

// Appends at most 64 - `index` coefficients at `out`, beginning with place `index` of the scan.
QUOBRIN_ALWAYS_INLINE BlockResult Rvg2DecodeTcoef(BitReader& bits, Vlc codes, const Scan& scan, int index,
                                                  Dequantiser dequantiser, Rvg2CoefficientEntry*& out) {
  for (RunLevel event{}; !event.last; ++index) {
    bits.Refill();
    const int code = codes.ReadCached(bits);
    int level;
    if (code >= 0) [[likely]] {
      // No level that has a code of its own can leave the range.
      event = RunLevel::Unpack(code);
      level = NegateIf(bits.Peek(1), event.level * dequantiser.step + dequantiser.offset);
      bits.SkipCached(1);
    } else {
      if (code != kEscapeCode) return BlockResult::kBadCode;
      event = ReadEscapedEvent(bits);
      if (event.level == 0) return BlockResult::kBadCode;
      level = std::clamp(event.level * dequantiser.step + NegateIf(event.level < 0, dequantiser.offset), kMinLevel,
                         kMaxLevel);
    }
    index += event.run;
    if (index >= kBlockCoefficients) return BlockResult::kTooLong;
    *out++ = {static_cast<int16_t>(level), scan[index]};
  }
  bits.Refill();
  return BlockResult::kOk;
}

}  // namespace quobrin::rvg2
