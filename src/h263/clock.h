// The times of pictures whose input has none: frame periods, counted on from the last input that had one.
#pragma once

#include <algorithm>
#include <cstdint>

#include "common/media_time.h"

namespace quobrin::h263 {

class PictureClock {
 public:
  // The time of the next picture, always `present`.
  MediaTimestamp Stamp(MediaTimestamp input) {
    if (input.present) {
      offset_ = ToMilliseconds(input.time, input.timeScale) - milliseconds_;
    } else {
      input.timeScale = kMillisecondsPerSecond;
      input.time = std::max<int64_t>(static_cast<int64_t>(offset_ + milliseconds_), 0);
    }
    input.present = 1;
    return input;
  }

  void CountPicture(FrameRate rate) {
    milliseconds_ = ToMilliseconds(uint64_t{++pictures_} * rate.denominator, rate.numerator);
  }

  // The count goes on, so only the next picture starts from 0.
  void Restart() { milliseconds_ = offset_ = 0; }

 private:
  uint32_t pictures_ = 0;
  uint64_t milliseconds_ = 0;
  uint64_t offset_ = 0;  // From these milliseconds to the host's. It wraps.
};

}  // namespace quobrin::h263
