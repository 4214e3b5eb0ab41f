// What a picture shows where its decoder could not decode it.
#pragma once

#include "common/plane.h"

namespace quobrin {

// Gives the luma rectangle (x, y, width, height) of a 4:2:0 picture, and the chroma beside it, the samples at the same
// place of `newest`, the newest decoded picture of the same size, or mid-grey where there is none. So they depend
// neither on what the picture's buffer held before nor on the order in which threads freed buffers.
void Conceal420(const Planes& picture, const Planes* newest, int x, int y, int width, int height);

}  // namespace quobrin
