// The two ways in which the coefficients of a block are coded, as runs of zeros and levels.
#pragma once

#include <algorithm>
#include <array>
#include <cstdlib>

#include "common/bit_reader.h"
#include "common/scans.h"
#include "common/vlc.h"

namespace quobrin::mpeg4 {

struct CoefficientEvent : RunLevel {
  bool negative;
};

// ISO/IEC 14496-2 7.4.1.2 and 7.4.1.3.
template <const auto& kCodes>
class TcoefCode {
 public:
  // Takes at most 30 bits and does not refill. False for an invalid code.
  QUOBRIN_ALWAYS_INLINE static bool Read(BitReader& bits, CoefficientEvent& event) {
    const int value = kTable.ReadCached(bits);
    if (value < 0) [[unlikely]]
      return value == kEscapeCode && ReadEscape(bits, event);
    event = {RunLevel::Unpack(value), ReadSign(bits)};
    return true;
  }

 private:
  static constexpr Vlc kTable = kVlcFor<kCodes, 10>;

  // LMAX and RMAX, each by `last`: the escapes count on from the largest level and run that have a code.
  struct Limits {
    uint8_t levelOfRun[2][64];
    uint8_t runOfLevel[2][32];
  };
  static constexpr Limits kLimits = [] {
    Limits limits = {};
    for (const VlcCode& code : kCodes) {
      if (code.value == kEscapeCode) continue;
      const auto [run, level, last] = RunLevel::Unpack(code.value);
      limits.levelOfRun[last][run] = std::max<int>(limits.levelOfRun[last][run], level);
      limits.runOfLevel[last][level] = std::max<int>(limits.runOfLevel[last][level], run);
    }
    return limits;
  }();

  QUOBRIN_ALWAYS_INLINE static bool ReadSign(BitReader& bits) { return bits.ReadCached(1) != 0; }

  QUOBRIN_ALWAYS_INLINE static bool ReadEscape(BitReader& bits, CoefficientEvent& event) {
    const bool offsetsLevel = bits.ReadCached(1) == 0;
    if (!offsetsLevel && bits.ReadCached(1) != 0) return ReadFixedLength(bits, event);
    const int value = kTable.ReadCached(bits);
    if (value < 0) return false;
    event = {RunLevel::Unpack(value), ReadSign(bits)};
    if (offsetsLevel) {
      event.level += kLimits.levelOfRun[event.last][event.run];
    } else {
      event.run += kLimits.runOfLevel[event.last][event.level] + 1;
    }
    return true;
  }

  QUOBRIN_ALWAYS_INLINE static bool ReadFixedLength(BitReader& bits, CoefficientEvent& event) {
    event.last = bits.ReadCached(1) != 0;
    event.run = static_cast<int>(bits.ReadCached(6));
    const uint32_t firstMarker = bits.ReadCached(1);
    const int level = SignExtend(bits.ReadCached(12), 12);
    event.level = std::abs(level);
    event.negative = level < 0;
    return (firstMarker & bits.ReadCached(1)) != 0 && level != 0 && level != -2048;
  }
};

// The codes that could also be read backwards, though only the forward direction is used.
template <const auto& kCodes>
class ReversibleCode {
 public:
  // Takes at most 30 bits and does not refill. False for an invalid code.
  QUOBRIN_ALWAYS_INLINE static bool Read(BitReader& bits, CoefficientEvent& event) {
    const int value = kVlcFor<kCodes, 9>.ReadCached(bits);
    if (value >= 0) [[likely]] {
      event = {RunLevel::Unpack(value)};
    } else if (value != kEscapeCode || !ReadEscape(bits, event)) {
      return false;
    }
    event.negative = bits.ReadCached(1) != 0;
    return true;
  }

 private:
  QUOBRIN_ALWAYS_INLINE static bool ReadEscape(BitReader& bits, CoefficientEvent& event) {
    constexpr uint32_t kMarkerAndEscape = 0b1'0000;
    if (bits.ReadCached(1) == 0) return false;
    event.last = bits.ReadCached(1) != 0;
    event.run = static_cast<int>(bits.ReadCached(6));
    if (bits.ReadCached(1) == 0) return false;
    event.level = static_cast<int>(bits.ReadCached(11));
    return bits.ReadCached(5) == kMarkerAndEscape && event.level != 0;
  }
};

// Reads a block's events from place `index` of the scan on, and calls store(raster position, magnitude, negative) for
// each. Returns the place of the last, or -1 after an error.
template <typename Code, typename Store>
QUOBRIN_ALWAYS_INLINE int ReadCoefficients(BitReader& bits, const Scan& scan, int index, Store store) {
  for (;; ++index) {
    CoefficientEvent event = {};
    const bool valid = Code::Read(bits, event);
    bits.Refill();
    index += event.run;
    if (!valid || index >= 64) [[unlikely]]
      return -1;
    store(scan[index], event.level, event.negative);
    if (event.last) return index;
  }
}

}  // namespace quobrin::mpeg4
