// One VP8 frame's life around libvpx: the host's decision, fragments, the wait for a key frame, and the output copy.
#pragma once

#include <cstdint>
#include <vector>

#include "common/plane.h"
#include "common/video_frame_mgr.h"
#include "quobrin/vp8.h"
#include "vp8/headers.h"
#include "vp8/library_context.h"

namespace quobrin::vp8 {

// libvpx keeps its frame buffers to itself, so a picture for the host is a copy.
struct Vp8OutputFrame {
  PlaneBuffer samples;
  int64_t time = 0;
};

using Vp8FrameQueue = VideoFrameMgr<Vp8OutputFrame>;

enum class Outcome {
  kAccepted,  // Also a stored fragment, and a frame that is not shown.
  kSkipped,
  kFailed,
};

class Vp8Decoder {
 public:
  explicit Vp8Decoder(const Vp8OpenRecord& record);

  // Takes a frame or, in fragment mode, a piece of one. A picture must be free.
  Outcome Decode(ByteSpan data, const MediaTimestamp& timestamp);

  void DropUntilKey();
  void Flush();

  Vp8FrameQueue& frames() { return frames_; }
  bool waitingForKey() const { return waitingForKey_; }
  FrameSize firstSize() const { return firstSize_; }

 private:
  // Settles whether the frame that opens with `data` is decoded at all.
  Outcome BeginFrame(ByteSpan data, const MediaTimestamp& timestamp);
  Outcome AddFragment(ByteSpan data, const MediaTimestamp& timestamp);
  Outcome DecodeFrame(ByteSpan frame, const MediaTimestamp& timestamp);
  void OnOutputImage(const vpx_image_t& image, int64_t time);
  bool Started() const { return firstSize_.height != 0; }

  Vp8FrameQueue frames_;
  FrameDecider decider_;
  Vp8LibraryContext library_;
  FrameSize firstSize_;
  bool waitingForKey_ = false;
  bool damaged_ = false;  // By the last frame that libvpx was given.
  bool loopFilter_ = true;

  // Fragments are copied, because the host may reuse its buffer after each call.
  const bool fragmentMode_;
  std::vector<uint8_t> fragments_;
  int fragmentCount_ = 0;
  Outcome fragmentOutcome_ = Outcome::kAccepted;  // All the calls of a frame share its fate.
};

}  // namespace quobrin::vp8
