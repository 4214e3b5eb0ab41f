// A picture of the pool, and a picture as a reference.
#pragma once

#include <cstdint>
#include <memory>

#include "common/plane.h"
#include "common/platform.h"
#include "common/video_frame_mgr.h"
#include "rv89/headers.h"
#include "rv89/macroblock.h"

namespace quobrin::rv89 {

// How much the host lets the decoder leave out. From kFastB on, the pictures drift until the next I picture.
enum class SpeedLevel {
  kExact,
  kFastB,  // B pictures move by whole samples and are not filtered; others are filtered at macroblock edges only.
  kUnfiltered,
  kWholePel,  // The luma of RealVideo 9's P pictures moves by whole samples too.
};

struct Rv89Picture {
  bool IsComplete() const { return finishedLines.Reached(Progress::kComplete); }
  bool HasFailed() const { return IsComplete() && failed; }

  // Makes room for a picture of the header's size.
  void Allocate();

  PictureHeader header;
  PlaneBuffer samples;
  AlignedBuffer<MbInfo> mbInfo;

  // The luma lines that, with their chroma, margins and MbInfo, no longer change. One that catches up with them
  // sleeps until another row of macroblocks is done.
  Progress finishedLines{kMbSize};
  bool failed = false;  // For other threads to read only when the picture is complete.

  // These belong to the host's thread.
  MediaTimestamp timestamp = {};
  uint64_t ticksSinceStart = 0;
  bool chainedForOutput = false;
};

using PicturePool = VideoFrameMgr<Rv89Picture>;
using PictureRef = PicturePool::Ref;

// A picture to predict from. It may be resampled without touching what the host is shown.
class Reference {
 public:
  Reference() = default;
  explicit Reference(PictureRef picture) : picture_(std::move(picture)), size_(picture_->header.size) {}

  explicit operator bool() const { return static_cast<bool>(picture_); }
  Rv89Picture* operator->() const { return picture_.get(); }
  const PictureRef& picture() const { return picture_; }
  const Planes& planes() const { return resampled_ ? resampled_->planes() : picture_->samples.planes(); }
  PictureSize size() const { return size_; }

  // Waits until the picture is complete. A failed allocation changes nothing.
  void ResampleTo(PictureSize size);

 private:
  PictureRef picture_;
  PictureSize size_;
  std::shared_ptr<const PlaneBuffer> resampled_;
};

}  // namespace quobrin::rv89
