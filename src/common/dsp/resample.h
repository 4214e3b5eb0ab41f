// Reference picture resampling (H.263 annex P), for streams that change their picture size between two P pictures.
#pragma once

#include <array>
#include <cstdint>

#include "common/plane.h"

namespace quobrin {

// A 4:2:0 picture whose planes may be larger than its size, up to whole macroblocks.
struct RprPicture {
  Planes planes;
  int width = 0;  // Of luma, at least 2. Chroma has half of it, rounded down.
  int height = 0;
};

// How far the picture's edges move. All zero is a plain change of size.
struct RprWarp {
  bool operator==(const RprWarp&) const = default;

  int32_t p0 = 0;  // Horizontal.
  int32_t p1 = 0;
  int32_t p2 = 0;  // Vertical.
  int32_t p3 = 0;
};

// What lies outside the source picture. The values are those of H.263's FILL_MODE.
enum class RprFillMode { kColor = 0, kBlack = 1, kGrey = 2, kClip = 3 };

struct RprFill {
  RprFillMode mode = RprFillMode::kClip;
  std::array<uint8_t, kComponentCount> color = {};  // For kColor, by Component.
};

// Writes all of the destination's planes, the padding beyond its size included, but not their margins. Reads nothing
// beyond the source's size. The pictures must not overlap. A `roundingControl` of 1 rounds halves up, 0 down.
void Resample(const RprPicture& source, const RprPicture& destination, const RprWarp& warp, const RprFill& fill,
              int roundingControl);

}  // namespace quobrin
