// Operations on whole planes of WMV3: range reduction, intensity compensation, and the up-sampling of pictures that
// were coded at half their size.
#pragma once

#include "common/plane.h"

namespace quobrin::wmv {

// Turns a sample v into (scale * v + offset) >> 6, clipped. The sum fits 16 bits.
struct SampleMap {
  int scale;
  int offset;
};

inline constexpr SampleMap kIdentityMap = {64, 0};
inline constexpr SampleMap kReduceRange = {32, 64 * 64};
inline constexpr SampleMap kExpandRange = {128, -128 * 64};

// SMPTE 421M 8.3.8, from the two six-bit fields of the picture header.
SampleMap IntensityMap(Component component, int lumScale, int lumShift);

// Maps as much as `dst` holds, its margin included. `src` may be the same plane.
void MapPlane(const Plane& dst, const Plane& src, SampleMap map);

// The widest row that UpsampleRows takes.
inline constexpr int kMaxUpsampledWidth = 4096;

// Doubles the left half of each row in place.
void UpsampleRows(const Plane& plane);

// Doubles the upper half of each column in place. Needs four rows of margin, which it overwrites.
void UpsampleColumns(const Plane& plane);

}  // namespace quobrin::wmv
