// One VP6 frame's life: its header, the host's decision, the two references and the output queue.
#pragma once

#include "common/plane.h"
#include "common/status.h"
#include "common/video_frame_mgr.h"
#include "vp6/headers.h"
#include "vp6/macroblock.h"

namespace quobrin::vp6 {

struct Vp6Frame {
  PlaneBuffer samples;
  MediaTimestamp timestamp{};
};

using Vp6FramePool = VideoFrameMgr<Vp6Frame>;

class Vp6Context {
 public:
  explicit Vp6Context(const OpenRecord& record);
  ~Vp6Context();

  // On S_OK a picture was queued, unless the host skipped it.
  Status DecodePicture(ByteSpan data, const MediaTimestamp& timestamp);

  // Inter frames are refused from here to the next key frame.
  void DropReferences();

  Vp6FramePool& frames() { return frames_; }
  int width() const { return 16 * header_.mbColumns; }
  int height() const { return 16 * header_.mbRows; }
  bool latestWasInter() const { return latestWasInter_; }
  bool latestWasSkipped() const { return latestWasSkipped_; }

 private:
  void DecodeInto(const Vp6FramePool::Ref& frame, Vp6RangeDecoder& coder);

  Vp6FramePool frames_;
  FrameDecider decider_;
  FrameHeader header_;
  MacroblockLayer macroblocks_;
  Vp6FramePool::Ref previous_;  // Both are set or neither is, and they have the size of `header_`.
  Vp6FramePool::Ref golden_;
  bool latestWasInter_ = false;
  bool latestWasSkipped_ = false;
};

}  // namespace quobrin::vp6
