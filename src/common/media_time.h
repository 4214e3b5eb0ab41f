// For the decoders that make up timestamps.
#pragma once

#include <cstdint>

#include "quobrin/records.h"

namespace quobrin {

inline constexpr uint32_t kMillisecondsPerSecond = 1000;
inline constexpr FrameRate kDefaultFrameRate = {30000, 1001};

constexpr FrameRate FrameRateOrDefault(FrameRate rate) {
  return rate.numerator != 0 && rate.denominator != 0 ? rate : kDefaultFrameRate;
}

// A scale of 0 stands for milliseconds.
constexpr uint32_t EffectiveScale(uint32_t timeScale) { return timeScale != 0 ? timeScale : kMillisecondsPerSecond; }

constexpr uint64_t ToMilliseconds(uint64_t time, uint32_t timeScale) {
  if (timeScale == 0) return time;
  return time / timeScale * kMillisecondsPerSecond + time % timeScale * kMillisecondsPerSecond / timeScale;
}

// a x b / c, rounded to the nearest, halves up. The product may take 128 bits; a quotient beyond 64 bits wraps. It is
// written out, because 32-bit ARM has no 128-bit integers: 32-bit halves multiply, then one bit divides at a time.
constexpr uint64_t MulDivRounded(uint64_t a, uint64_t b, uint64_t c) {
  constexpr uint64_t kLow = 0xFFFFFFFF;
  const uint64_t lowest = (a & kLow) * (b & kLow);
  const uint64_t middle = (a >> 32) * (b & kLow) + (lowest >> 32);  // Cannot overflow.
  const uint64_t middle2 = (a & kLow) * (b >> 32) + (middle & kLow);
  uint64_t high = (a >> 32) * (b >> 32) + (middle >> 32) + (middle2 >> 32);
  uint64_t low = (middle2 << 32) | (lowest & kLow);
  low += c / 2;
  high += low < c / 2;

  uint64_t quotient = 0;
  uint64_t remainder = 0;
  for (int bit = 127; bit >= 0; --bit) {
    const bool carry = (remainder >> 63) != 0;
    remainder = (remainder << 1) | (((bit >= 64 ? high >> (bit - 64) : low >> bit)) & 1);
    quotient <<= 1;
    if (carry || remainder >= c) {
      remainder -= c;
      quotient |= 1;
    }
  }
  return quotient;
}

// The length of a clock's tick: `numerator` / `denominator` seconds.
struct TickLength {
  uint32_t numerator = 1001;
  uint64_t denominator = 30000;

  bool operator==(const TickLength&) const = default;
};

// The same time, rounded, for a clock that counts in milliseconds.
constexpr MediaTimestamp InMilliseconds(MediaTimestamp timestamp) {
  timestamp.time = MulDivRounded(timestamp.time, kMillisecondsPerSecond, EffectiveScale(timestamp.timeScale));
  timestamp.timeScale = kMillisecondsPerSecond;
  return timestamp;
}

// `own`, with the time of `made`: for a decoder whose made-up times keep the other bytes of the picture's input.
constexpr MediaTimestamp WithTimeOf(MediaTimestamp own, const MediaTimestamp& made) {
  own.present = made.present;
  own.timeScale = made.timeScale;
  own.time = made.time;
  return own;
}

// At `rate` frames a second.
constexpr TickLength FrameTick(FrameRate rate) { return {rate.denominator, rate.numerator}; }
constexpr TickLength FieldTick(FrameRate rate) { return {rate.denominator, uint64_t{rate.numerator} * 2}; }

// `ticks` after `timestamp`, in its scale.
constexpr MediaTimestamp Later(MediaTimestamp timestamp, uint64_t ticks, TickLength tick) {
  timestamp.time +=
      MulDivRounded(ticks, uint64_t{tick.numerator} * EffectiveScale(timestamp.timeScale), tick.denominator);
  return timestamp;
}

// The times of pictures that come without one. It counts ticks from the last picture that had a time of its own, the
// anchor, and converts them to the anchor's scale in one step, so that no rounding adds up over a long run. When the
// tick changes length, a new count starts from the time reached.
class MadeUpClock {
 public:
  static constexpr MediaTimestamp kOrigin = {.present = 1, .timeScale = kMillisecondsPerSecond};

  explicit MadeUpClock(MediaTimestamp origin = kOrigin) : anchor_(origin) {}

  // The picture's own time, which becomes the anchor, or else the made-up one.
  MediaTimestamp Stamp(const MediaTimestamp& own) {
    if (!own.present) return Now();
    anchor_ = own;
    ticks_ = 0;
    return own;
  }

  // Moves on by a picture's duration.
  void Advance(uint64_t ticks, TickLength tick) {
    if (tick != tick_) {
      anchor_ = Now();
      ticks_ = 0;
      tick_ = tick;
    }
    ticks_ += ticks;
  }

  MediaTimestamp Now() const { return Later(anchor_, ticks_, tick_); }

  void Restart(MediaTimestamp origin = kOrigin) { *this = MadeUpClock(origin); }

 private:
  MediaTimestamp anchor_;
  uint64_t ticks_ = 0;
  TickLength tick_;
};

}  // namespace quobrin
