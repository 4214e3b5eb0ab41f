// From the picture buffer to the host: output times, and waiting for the workers.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "h264/picture.h"
#include "h264/syntax/sei.h"

namespace quobrin::h264 {

inline constexpr uint64_t kMicrosecondsPerSecond = 1'000'000;

// `frameDuration` is in microseconds, if the host has set a rate.
PictureTiming H264PictureDuration(const SliceHeader& slice, const SeiTiming& sei,
                                  std::optional<uint64_t> frameDuration);

// The timing of a frame that is coded as two fields.
PictureTiming CombineFieldTiming(const PictureTiming& top, const PictureTiming& bottom);

// Takes frames in output order, perhaps before they are decoded, and passes them to the pool's queue once they are.
class OutputQueue {
 public:
  explicit OutputQueue(H264PicturePool& pool);

  // Makes up a time for a frame that came without one. A skipped frame takes its time, but is not shown.
  void QueueOutput(const PictureRef& picture);

  void DeliverFinished();

  // Made-up times start from 0 again.
  void ResetTiming() { predicted_ = anchor_ = kOrigin; }

 private:
  static constexpr MediaTimestamp kOrigin = {.timeScale = 1000};

  void AssignTime(PictureTiming& timing);

  H264PicturePool& pool_;
  std::vector<PictureRef> unfinished_;
  MediaTimestamp predicted_ = kOrigin;  // For the next frame.
  MediaTimestamp anchor_ = kOrigin;     // Of the latest frame that began a buffering period.
};

}  // namespace quobrin::h264
