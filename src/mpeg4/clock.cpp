#include "mpeg4/clock.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace quobrin::mpeg4 {
namespace {

// Only the ratio matters, so distances of many seconds lose their low bits.
Distances MakeDistances(int64_t trb, int64_t trd) {
  constexpr int64_t kLimit = 1 << 17;
  while (std::abs(trb) > kLimit || std::abs(trd) > kLimit) {
    trb /= 2;
    trd /= 2;
  }
  return {static_cast<int>(trb), trd == 0 ? 1 : static_cast<int>(trd)};
}

}  // namespace

VopTiming VopClock::Advance(const Mpeg4VopHeader& vop, uint32_t ticksPerSecond, const MediaTimestamp& input) {
  const int64_t time = AdvanceTicks(vop, ticksPerSecond);
  const uint64_t milliseconds = ToMilliseconds(time, ticksPerSecond);
  VopTiming timing = {.timestamp = Stamp(milliseconds, input), .streamTime = milliseconds};
  if (vop.type != VopType::kB) {
    forwardTime_ = std::exchange(backwardTime_, time);
    return timing;
  }

  if (framePeriod_ <= 0) framePeriod_ = time - forwardTime_;
  const int64_t period = std::max<int64_t>(framePeriod_, 1);
  const auto framesTo = [&](int64_t end) { return (end + period / 2) / period - (forwardTime_ + period / 2) / period; };
  timing.ticks = MakeDistances(time - forwardTime_, backwardTime_ - forwardTime_);
  timing.frames = MakeDistances(framesTo(time), std::max<int64_t>(framesTo(backwardTime_), 1));
  return timing;
}

int64_t VopClock::AdvanceTicks(const Mpeg4VopHeader& vop, uint32_t ticksPerSecond) {
  const auto timeAt = [&](uint32_t seconds) { return int64_t{seconds} * ticksPerSecond + vop.timeIncrement; };
  const uint32_t previousIncrement = std::exchange(previousIncrement_, vop.timeIncrement);
  if (vop.type == VopType::kB) return timeAt(previousSeconds_ + vop.seconds);

  previousSeconds_ = std::exchange(seconds_, seconds_ + vop.seconds);
  // Some encoders let the increment wrap without counting the second.
  if (previousIncrement > timeAt(seconds_)) ++seconds_;
  return timeAt(seconds_);
}

MediaTimestamp VopClock::Stamp(uint64_t milliseconds, const MediaTimestamp& input) {
  if (input.present) {
    offset_ = ToMilliseconds(input.time, input.timeScale) - milliseconds;
    return input;
  }
  const auto time = static_cast<int64_t>(offset_ + milliseconds);
  return {.timeScale = kMillisecondsPerSecond, .time = static_cast<uint64_t>(std::max<int64_t>(time, 0))};
}

MediaTimestamp OutputClock::Stamp(MediaTimestamp timestamp, uint64_t streamTime, FrameRate rate) {
  // A time that goes back, as at a GOV that starts the count again, is the stream's all the same.
  const bool movesOn = !lastStreamTime_ || streamTime != *lastStreamTime_;
  lastStreamTime_ = streamTime;
  if (timestamp.present) {
    // The host's time passes unchanged, and the times made up after it count from it in milliseconds.
    madeUp_.Stamp(InMilliseconds(timestamp));
  } else {
    // The VOP's own time, already in milliseconds, anchors when it moves on; otherwise the clock makes one up.
    timestamp.present = movesOn;
    timestamp = madeUp_.Stamp(timestamp);
  }
  madeUp_.Advance(1, FrameTick(FrameRateOrDefault(rate)));
  return timestamp;
}

}  // namespace quobrin::mpeg4
