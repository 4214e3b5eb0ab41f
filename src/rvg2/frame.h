// A decoded picture, with what later pictures and the post filter need to know of it.
#pragma once

#include <vector>

#include "common/plane.h"
#include "rvg2/headers.h"
#include "rvg2/macroblock.h"

namespace quobrin::rvg2 {

inline constexpr int kLumaMargin = 16;

// The planes cover whole macroblocks.
inline void AllocateSamples(PlaneBuffer& samples, PictureSize size) {
  samples.Allocate420({size.Columns() * kMacroblockSize, size.Rows() * kMacroblockSize, kLumaMargin});
}

inline void ExtendAllBorders(const Planes& planes) {
  for (const Plane& plane : planes) ExtendBorders(plane);
}

inline RprPicture AsRprPicture(const Planes& planes, PictureSize size) { return {planes, size.width, size.height}; }

// How many samples a macroblock is wide and high in a plane.
constexpr int MacroblockSizeIn(int component) { return component == kY ? kMacroblockSize : kBlockSize; }

struct Rvg2Frame {
  Rvg2PictureHeader header;
  PlaneBuffer samples;
  std::vector<Macroblock> macroblocks;
};

}  // namespace quobrin::rvg2
