// Flexible macroblock ordering: which slice group each macroblock belongs to (clause 8.2.2).
#pragma once

#include <cstdint>
#include <vector>

#include "h264/syntax/slice_header.h"

namespace quobrin::h264 {

// Whether the groups make sense for frames of this size.
bool SliceGroupsFit(const SliceGroups& groups, const H264Sps& sps);

// The group of each macroblock address in the slice's picture. Empty if there is only one.
std::vector<uint8_t> H264BuildSliceGroupMaps(const SliceHeader& slice);

}  // namespace quobrin::h264
