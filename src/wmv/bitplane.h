// One flag per macroblock, coded in the picture header: the bitplanes of WMV3 and the skip map of WMV2.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "common/bit_reader.h"
#include "wmv/geometry.h"

namespace quobrin::wmv {

// All flags are clear unless the plane is raw or has values.
struct Bitplane {
  // For the macroblock layer, which must ask for every macroblock in turn.
  bool Read(BitReader& bits, int mbIndex) const { return raw ? bits.ReadFlag() : !flags.empty() && flags[mbIndex]; }

  bool raw = false;  // Each macroblock carries its own flag.
  std::vector<uint8_t> flags;
};

// SMPTE 421M 8.7. None for an invalid tile code.
std::optional<Bitplane> DecodeBitplane(BitReader& bits, Geometry geometry);

Bitplane DecodeSkipMap(BitReader& bits, Geometry geometry);

}  // namespace quobrin::wmv
