// Motion vectors: their prediction from the neighbours, and the steps between them that call for deblocking.
#pragma once

#include "common/bit_reader.h"
#include "rv89/macroblock.h"

namespace quobrin::rv89 {

// Sets the vectors of a macroblock whose type has any. False for a difference that is too long.
bool ReadVectors(BitReader& bits, const MbSite& site, bool isRv8);

// These mark the blocks at large vector steps for the deblocking filter. The steps are taken between `examined` and its
// neighbours in its own picture: it is the macroblock itself or, for a direct one, the co-located macroblock.
void EdgeMaskRv8(const MbSite& site, const MbInfo& examined);
void EdgeMaskRv9(const MbSite& site, const MbInfo& examined);

}  // namespace quobrin::rv89
