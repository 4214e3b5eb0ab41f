// The times of pictures whose input has none: frame periods, counted on from the last input that had one.
#pragma once

#include <cstdint>

#include "common/media_time.h"

namespace quobrin::h263 {

class PictureClock {
 public:
  // The time of the next picture, always `present`. An input time passes unchanged; the times made up after it count
  // from it in milliseconds.
  MediaTimestamp Stamp(const MediaTimestamp& input) {
    if (!input.present) return WithTimeOf(input, madeUp_.Stamp({}));
    madeUp_.Stamp(InMilliseconds(input));
    return input;
  }

  // Disposable pictures count as well, though they are not shown. A custom clock whose divisor is 0 gives a rate of
  // 1/0: a period of no length.
  void CountPicture(FrameRate rate) { madeUp_.Advance(1, FrameTick(rate)); }

  // The next picture without an input time is at 0.
  void Restart() { madeUp_.Restart(); }

 private:
  MadeUpClock madeUp_;
};

}  // namespace quobrin::h263
