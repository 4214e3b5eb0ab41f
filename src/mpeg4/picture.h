// A picture of the pool: its samples, what the host is told of it, and the memory that decoding it takes.
#pragma once

#include <cstdint>
#include <vector>

#include "common/memory.h"
#include "common/plane.h"
#include "common/platform.h"
#include "common/video_frame_mgr.h"
#include "mpeg4/headers.h"
#include "mpeg4/macroblock_types.h"

namespace quobrin::mpeg4 {

struct PictureDescription {
  VopType type;
  int width;  // Visible, at the picture's scale.
  int height;
  uint32_t aspectX;
  uint32_t aspectY;
  bool topFieldFirst;
  Mpeg4VoHeader colour;
  MediaTimestamp timestamp;  // As `VopTiming` has them.
  uint64_t streamTime;
  FrameRate frameRate;  // Of the context, for a VOP whose own time does not move on.
};

struct Mpeg4Picture {
  // Everything is allocated before decoding starts, because a worker has no way to report a failure.
  void Allocate(const Layer& layer, mpeg4dsp::Scale newScale, VopType type) {
    scale = newScale;
    samples.Allocate420(mpeg4dsp::LumaPlaneSize(layer.mbColumns(), layer.mbRows(), scale));
    rowsDone.Reset();
    if (type == VopType::kB) return;
    vectors.Reallocate(layer.mbCount());
    motion.Reallocate(layer.mbCount());
    intraRows.Reallocate(2 * layer.mbColumns());
    partitions.Reallocate(layer.dataPartitioned ? layer.mbCount() : 0);
  }

  PictureDescription description = {};
  mpeg4dsp::Scale scale;
  PlaneBuffer samples;
  AlignedBuffer<BlockVectors> vectors;  // These two are per macroblock, and only references fill them.
  AlignedBuffer<Mpeg4MotionRecord> motion;
  Progress rowsDone{1};  // Rows of macroblocks whose samples, borders and motion are final. One that catches up
                         // with them sleeps until another is done.

  AlignedBuffer<IntraRecord> intraRows;
  AlignedBuffer<Mpeg4PartitionRecord> partitions;
  std::vector<uint8_t> codedData;  // A worker's copy of the unit.
};

using PicturePool = VideoFrameMgr<Mpeg4Picture>;
using PictureRef = PicturePool::Ref;

}  // namespace quobrin::mpeg4
