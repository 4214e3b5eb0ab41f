// The decoding of one picture, from its slices to its filtered, padded samples. It may run on any thread.
#pragma once

#include "rv89/packet.h"
#include "rv89/picture.h"

namespace quobrin::rv89 {

struct PictureJob {
  const PictureHeader& header() const { return picture->header; }

  bool IsDeblocked() const {
    return !header().noDeblocking &&
           speedLevel <= (header().type == PictureType::kB ? SpeedLevel::kExact : SpeedLevel::kFastB);
  }

  const Rv89Profile& profile;
  SpeedLevel speedLevel;
  PictureRef picture;
  // Of the picture's size. Their own jobs may still be running. An I picture may have `forward`, to fill gaps.
  Reference forward;
  Reference backward;
  std::vector<Slice> slices;
};

// Leaves the picture complete. It has failed if a slice is damaged or a reference has failed.
void DecodePictureJob(const PictureJob& job, ByteSpan packet);

}  // namespace quobrin::rv89
