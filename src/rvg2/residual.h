// The coefficients of one block: TCOEF, with the codes of H.263 annexes I and S and the levels of annex T, into the
// pool of a picture.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstring>

#include "common/h263_tcoef.h"
#include "common/scans.h"
#include "rvg2/macroblock.h"

namespace quobrin::rvg2 {

// A scan with each position as an entry keeps it, in the upper half of a word, so that it joins a level in one OR.
using PlacedScan = std::array<uint32_t, 64>;

template <const Scan& kScan>
inline constexpr PlacedScan kPlaced = [] {
  PlacedScan placed{};
  for (size_t i = 0; i < placed.size(); ++i) placed[i] = uint32_t{Rvg2CoefficientEntry::PositionOf(kScan[i])} << 16;
  return placed;
}();

// Reads what follows an escape code. Annex T's levels are always allowed, and a level of 0 is invalid.
struct EscapeReader {
  QUOBRIN_ALWAYS_INLINE bool operator()(BitReader& bits, RunLevel& event) const {
    event = ReadEscapedEvent(bits, true);
    return event.level != 0;
  }
};

// Appends at most 64 - `index` coefficients at `out`, beginning with place `index` of the scan. Like ReadTcoefs, it
// leaves the reader to be refilled before any other use, which blocks that follow one another do once, as each begins.
QUOBRIN_ALWAYS_INLINE BlockResult Rvg2DecodeTcoef(BitReader& bits, const TcoefCodes& codes, const PlacedScan& scan,
                                                  int index, const TabledDequantiser& dequantiser,
                                                  Rvg2CoefficientEntry*& out) {
  static_assert(std::endian::native == std::endian::little && offsetof(Rvg2CoefficientEntry, position) == 2);
  // The coefficient is kept as the lower half of an entry.
  return ReadTcoefs(bits, codes, index, dequantiser, EscapeReader(),
                    [&out, &scan](uint32_t place, uint32_t coefficient) {
                      const uint32_t word = coefficient | scan[place];
                      std::memcpy(out++, &word, sizeof word);
                    });
}

}  // namespace quobrin::rvg2
