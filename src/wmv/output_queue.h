// The pictures on their way to the host, who may fetch them on another thread than the decoding one.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>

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
  void Flush();

 private:
  // Two anchors, the newest picture of the queue, and the one being decoded.
  static constexpr int kOwnFrames = 4;
  static constexpr uint32_t kTimeScaleDefault = 3000;

  VideoFrameMgr<Frame> frames_;
  std::atomic<bool> draining_ = false;
  Lock lock_;  // Keeps a fetch and a flush apart, and guards the two times.
  uint32_t lastTimeScale_ = kTimeScaleDefault;
  uint64_t lastOutputTime_ = 0;
};

}  // namespace quobrin::wmv
