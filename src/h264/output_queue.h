// From the picture buffer to the host: output times, and waiting for the workers.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "common/media_time.h"
#include "h264/picture.h"
#include "h264/syntax/sei.h"

namespace quobrin::h264 {

// A picture's clock and how many of its ticks the picture lasts. The tick is a field of `rate`, the host's, if it has
// set one; else the VUI's tick; else a field of the default rate.
PictureTiming H264PictureDuration(const Vui& vui, H264PictureStructure structure, const SeiTiming& sei,
                                  std::optional<FrameRate> rate);

// The timing of a frame that is coded as two fields, the first of them in decoding order first.
PictureTiming CombineFieldTiming(const PictureTiming& first, const PictureTiming& second);

// Gives each frame in output order its time: its own, which starts a new count; else one counted from the last
// buffering period, if the stream's rate is not fixed; else one made up from the durations of the frames before it.
class OutputClock {
 public:
  void AssignTime(PictureTiming& timing);

  // Made-up times start from 0 again.
  void Reset() { *this = OutputClock(); }

 private:
  MadeUpClock clock_;
  MediaTimestamp anchor_ = {.timeScale = kMillisecondsPerSecond};  // Of the latest frame that began a buffering period.
  bool hostTimed_ = false;  // Removal delays count only from a time that goes back to one of the host's.
};

// Takes frames in output order, perhaps before they are decoded, and passes them to the pool's queue once they are.
class OutputQueue {
 public:
  explicit OutputQueue(H264PicturePool& pool);

  // Makes up a time for a frame that came without one. A skipped frame takes its time, but is not shown.
  void QueueOutput(const PictureRef& picture);

  void DeliverFinished();

  void ResetTiming() { clock_.Reset(); }

 private:
  H264PicturePool& pool_;
  std::vector<PictureRef> unfinished_;
  OutputClock clock_;
};

}  // namespace quobrin::h264
