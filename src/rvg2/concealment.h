// Repairs the macroblocks that a damaged packet left missing.
#pragma once

#include "rvg2/frame.h"

namespace quobrin::rvg2 {

// Each missing macroblock becomes the candidate whose edges best match its neighbours: what reconstruction left there,
// the reference moved by a neighbour's vector, or a continuation of the surrounding samples. Its record follows, so
// that later ones can lean on it. `reference` may be null.
void Rvg2ConcealPicture(Rvg2Frame& frame, const Planes* reference, bool g2, int missingCount);

}  // namespace quobrin::rvg2
