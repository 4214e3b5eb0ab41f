// Picture order counts (clause 8.2.1).
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

#include "h264/syntax/slice_header.h"

namespace quobrin::h264 {

// TopFieldOrderCnt and BottomFieldOrderCnt.
struct FieldOrder {
  int32_t Of(H264PictureStructure fields) const {
    return fields == kFrame ? std::min(counts[0], counts[1]) : counts[ParityOf(fields)];
  }

  // As marking operation 5 leaves them, counted from the picture itself.
  FieldOrder Rebased(H264PictureStructure structure) const {
    const int64_t own = Of(structure);
    return {{static_cast<int32_t>(counts[0] - own), static_cast<int32_t>(counts[1] - own)}};
  }

  std::array<int32_t, 2> counts{};
};

// What each picture's counts take over from the pictures before it.
class H264PocState {
 public:
  // `resets` tells that the picture has marking operation 5. For a field only its own count is meaningful.
  FieldOrder H264ComputePoc(const H264Sps& sps, const PictureIdentity& picture, bool resets);

 private:
  FieldOrder FromLsb(const H264Sps& sps, const PictureIdentity& picture);

  int64_t previousMsb_ = 0;
  int64_t previousLsb_ = 0;
  uint32_t previousFrameNum_ = 0;
  uint32_t frameNumOffset_ = 0;
};

}  // namespace quobrin::h264
