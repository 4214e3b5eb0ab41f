// The pictures on their way to the host, who may fetch them on another thread than the decoding one.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>

#include "common/media_time.h"
#include "common/platform.h"
#include "common/video_frame_mgr.h"
#include "wmv/frame.h"

namespace quobrin::wmv {

using FrameRef = VideoFrameMgr<Frame>::Ref;

struct OutputPicture {
  Frame* frame;
  uint32_t timeScale;
  uint64_t time;
};

// Owns the pool.
class OutputQueue {
 public:
  explicit OutputQueue(const OpenRecord& record)
      : frames_(record, static_cast<int>(record.extraPictures) + kOwnFrames) {}

  FrameRef PopFree() { return frames_.PopFree(); }
  void Push(const FrameRef& frame) { frames_.QueueOutput(frame); }
  void Release(const FrameDescriptor& descriptor) { frames_.ReleaseFrame(descriptor); }

  // The newest picture stays in the queue until another follows it or the stream ends. One that came without a time is
  // placed a frame after the last one.
  std::optional<OutputPicture> FetchOutputFrame(int frameRate);

  void Drain() { draining_ = true; }
  bool draining() const { return draining_; }
  // Drops the pictures that wait.
  void Flush();
  // Made-up times count from 0 again.
  void RestartClock();

 private:
  // Two anchors, the newest picture of the queue, and the one being decoded.
  static constexpr int kOwnFrames = 4;
  // Made-up times keep the scale of the last time handed out, and this one before any.
  static constexpr MediaTimestamp kOrigin = {.present = 1, .timeScale = 3000};

  VideoFrameMgr<Frame> frames_;
  std::atomic<bool> draining_ = false;
  Lock lock_;  // Keeps a fetch and a flush apart, and guards the clock.
  MadeUpClock clock_{kOrigin};
};

}  // namespace quobrin::wmv
