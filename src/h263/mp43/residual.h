// The DC differences and run-level events of MS-MPEG4 version 3 blocks.
#pragma once

#include "common/msmpeg4_codes.h"
#include "h263/picture_builder.h"

namespace quobrin::h263 {

// Every run of bits begins a DC code.
QUOBRIN_ALWAYS_INLINE int ReadDcDifference(BitReader& bits, const Vlc& table) {
  const int code = table.Read(bits);
  const int magnitude = code == kEscapeCode ? static_cast<int>(bits.Read(8)) : code;
  return magnitude == 0 ? 0 : NegateIf(bits.ReadFlag(), magnitude);
}

// Calls store(place in the scan, magnitude, negative) for each event of a block. Returns the place of the last, or
// kBadBlock after an invalid code. A full block needs no end mark, and a run that leaves it wraps around and ends it.
template <typename Store>
QUOBRIN_ALWAYS_INLINE int ReadRunLevels(BitReader& bits, const msmpeg4::AcCodingSet& set, bool intra, Store store) {
  constexpr int kLastPlace = 63;
  const Vlc codes = set.vlc();
  for (int place = intra ? 1 : 0;; ++place) {
    msmpeg4::SignedEvent read;
    const int code = codes.ReadCached(bits);
    if (code >= 0) [[likely]] {
      read = {RunLevel::Unpack(code), bits.ReadCached(1) != 0};
    } else {
      if (code != kEscapeCode) return kBadBlock;
      bits.Refill();
      const auto escaped = msmpeg4::ReadEscapedEvent(
          bits, set, intra ? 0 : 1, [](BitReader& rest) { return msmpeg4::ReadFixedLengthEvent(rest); });
      if (!escaped) return kBadBlock;
      read = *escaped;
    }
    bits.Refill();
    place += read.event.run;
    store(place & kLastPlace, read.event.level, read.negative);
    if (read.event.last || place >= kLastPlace) return place;
  }
}

}  // namespace quobrin::h263
