// The DC differences and run-level events of MS-MPEG4 version 3 blocks.
#pragma once

#include <cstdlib>

#include "common/msmpeg4_codes.h"

namespace quobrin::h263 {

// Every run of bits begins a DC code.
QUOBRIN_ALWAYS_INLINE int ReadDcDifference(BitReader& bits, const Vlc& table) {
  const int code = table.Read(bits);
  const int magnitude = code == kEscapeCode ? static_cast<int>(bits.Read(8)) : code;
  return magnitude == 0 ? 0 : NegateIf(bits.ReadFlag(), magnitude);
}

// What follows the escape code. False for an invalid code, or another escape.
QUOBRIN_ALWAYS_INLINE bool ReadEscapedEvent(BitReader& bits, const msmpeg4::AcCodingSet& set, bool intra,
                                            RunLevel& event, bool& negative) {
  enum Mode { kLargerLevel, kLongerRun, kFixedLength };
  bits.Refill();
  const int mode = bits.ReadUnary(true, 2);
  if (mode == kFixedLength) {
    event.last = bits.ReadFlag();
    event.run = static_cast<int>(bits.Read(6));
    const int level = bits.ReadSigned(8);
    event.level = std::abs(level);
    negative = level <= 0;
    return true;
  }

  const int code = set.vlc().Read(bits);
  if (code < 0) return false;
  event = RunLevel::Unpack(code);
  if (mode == kLargerLevel) {
    event.level += set.deltaLevel[event.last][event.run];
  } else {
    event.run += set.deltaRun[event.last][event.level] + !intra;
  }
  negative = bits.ReadFlag();
  return true;
}

// Calls store(place in the scan, magnitude, negative) for each event of a block. Returns the place of the last, or -1
// after an invalid code. A full block needs no end mark, and a run that leaves it wraps around and ends it.
template <typename Store>
QUOBRIN_ALWAYS_INLINE int ReadRunLevels(BitReader& bits, const msmpeg4::AcCodingSet& set, bool intra, Store store) {
  constexpr int kLastPlace = 63;
  const Vlc codes = set.vlc();
  for (int place = intra ? 1 : 0;; ++place) {
    RunLevel event;
    bool negative;
    const int code = codes.ReadCached(bits);
    if (code >= 0) [[likely]] {
      event = RunLevel::Unpack(code);
      negative = bits.ReadCached(1) != 0;
    } else if (code != kEscapeCode || !ReadEscapedEvent(bits, set, intra, event, negative)) {
      return -1;
    }
    bits.Refill();
    place += event.run;
    store(place & kLastPlace, event.level, negative);
    if (event.last || place >= kLastPlace) return place;
  }
}

}  // namespace quobrin::h263
