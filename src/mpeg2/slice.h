// Decoding the macroblocks of one slice.
#pragma once

#include "common/bit_reader.h"
#include "mpeg2/headers.h"
#include "mpeg2/picture_job.h"

namespace quobrin::mpeg2 {

struct Slice {
  SliceHeader header;  // Names a macroblock of the picture.
  BitReader bits;      // At the first macroblock's type.
  int endAddress;      // Of the first macroblock that it must leave alone, in raster order.
};

// Stops at the first fault. What was decoded before it stays, and is marked in the job's map.
void Mpeg2DecodeSlice(const PictureJob& job, const Slice& slice);

}  // namespace quobrin::mpeg2
