// The pictures that the host gets: post-filtered copies, packed without margins.
#pragma once

#include <vector>

#include "common/video_frame_mgr.h"
#include "rvg2/frame.h"
#include "rvg2/post_filter.h"

namespace quobrin::rvg2 {

struct Rvg2OutputPicture {
  // Y, Cb and Cr follow each other.
  void Allocate(PictureSize size);

  AlignedBuffer<uint8_t> buffer;
  Planes planes;
  MediaTimestamp timestamp{};
};

using Rvg2OutputPool = VideoFrameMgr<Rvg2OutputPicture>;

class OutputStage {
 public:
  OutputStage(const OpenRecord& record, const Rvg2OpenParams& params);

  // Queues `samples`, which `frame` describes, or answers false if no picture is free. A B picture is smoothed by the
  // quantisers of its `backward` reference, so that it does not flicker beside it.
  bool Show(const Planes& samples, const Rvg2Frame& frame, const MediaTimestamp& timestamp,
            const Rvg2Frame* backward = nullptr);

  Rvg2OutputPool& pool() { return pool_; }

  // How many pictures were queued since the last call.
  uint32_t TakeShownCount() { return std::exchange(shownCount_, 0); }

 private:
  QuantMap MapQuants(const Rvg2Frame& frame, const Rvg2Frame* backward);

  Rvg2OutputPool pool_;
  const Rvg2OpenParams& params_;
  Rvg2PostFilter postFilter_;
  std::vector<uint8_t> quants_;
  PlaneBuffer unscaled_;
  uint32_t shownCount_ = 0;
};

}  // namespace quobrin::rvg2
