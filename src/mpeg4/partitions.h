// Data-partitioned video packets, which put what matters most first: the DC values or the vectors of all their
// macroblocks, then the rest of the headers, then the texture.
#pragma once

#include "mpeg4/vop_state.h"

namespace quobrin::mpeg4 {

// Decodes from the builder's position on. After an error the builder stands at the first macroblock that is lost.
void DecodePartitionedPacket(VopState& state);

}  // namespace quobrin::mpeg4
