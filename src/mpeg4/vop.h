// Decoding one VOP, on whichever thread: the walk over its video packets and macroblocks.
#pragma once

#include "common/bit_reader.h"
#include "mpeg4/clock.h"
#include "mpeg4/headers.h"
#include "mpeg4/picture.h"

namespace quobrin::mpeg4 {

// All that it takes, so that the decoder can move on to the next unit meanwhile.
struct Vop {
  Layer layer;
  Mpeg4VopHeader header;
  VopTiming timing;
  BitReader bits;  // At the first macroblock.
  PictureRef picture;
  PictureRef forward;   // An I-VOP has it only to conceal errors, and may lack it.
  PictureRef backward;  // Only in a B-VOP.
};

// Writes every macroblock: those that are lost come from the forward reference. Waits for the rows of the references
// as it needs them, and publishes its own.
void DecodeVop(const Vop& vop);

}  // namespace quobrin::mpeg4
