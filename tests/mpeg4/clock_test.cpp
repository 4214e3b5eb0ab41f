#include <gtest/gtest.h>

#include <cmath>

#include "mpeg4/clock.h"

namespace quobrin::mpeg4 {
namespace {

// What the host sees of a VOP without an input time, whose own time is `streamTime` milliseconds.
MediaTimestamp Own(uint64_t streamTime) { return {.timeScale = kMillisecondsPerSecond, .time = streamTime}; }

// Milliseconds from `start` to the picture `count` frames of `rate` later, worked out in floating point.
long double Exact(uint64_t count, FrameRate rate) {
  return static_cast<long double>(count) * 1000 * rate.denominator / rate.numerator;
}

TEST(OutputClock, VopsWhoseIncrementsAreAllZeroKeepTheRateOverLongRuns) {
  for (const FrameRate rate :
       {FrameRate{30000, 1001}, FrameRate{24000, 1001}, FrameRate{60000, 1001}, FrameRate{25, 1}}) {
    OutputClock clock;
    constexpr uint64_t kVops = 100'000;
    constexpr uint64_t kInputAt = kVops / 2;
    const MediaTimestamp input = {.present = 1, .timeScale = 90000, .time = 987'660'000};  // 10,974,000 ms.
    for (uint64_t vop = 0; vop < kVops; ++vop) {
      const MediaTimestamp stamp = clock.Stamp(vop == kInputAt ? input : Own(0), 0, rate);
      ASSERT_TRUE(stamp.present);
      if (vop == kInputAt) {
        ASSERT_EQ(stamp.timeScale, input.timeScale);
        ASSERT_EQ(stamp.time, input.time);
        continue;
      }
      ASSERT_EQ(stamp.timeScale, kMillisecondsPerSecond);
      // The first VOP keeps its own time; those after the input count from it.
      const long double exact = vop < kInputAt ? Exact(vop, rate) : input.time / 90.0L + Exact(vop - kInputAt, rate);
      ASSERT_LE(std::abs(static_cast<long double>(stamp.time) - exact), 0.5L)
          << "VOP " << vop << " at " << rate.numerator << '/' << rate.denominator;
    }
  }
}

TEST(OutputClock, AVopWhoseTimeMovesKeepsIt) {
  OutputClock clock;
  const FrameRate rate = {25, 1};
  EXPECT_EQ(clock.Stamp(Own(500), 0, rate).time, 500u);  // The first, even at a stream time of 0.
  EXPECT_EQ(clock.Stamp(Own(510), 0, rate).time, 540u);
  EXPECT_EQ(clock.Stamp(Own(1000), 1000, rate).time, 1000u);  // A whole second: increment 0, own time.
  EXPECT_EQ(clock.Stamp(Own(1000), 1000, rate).time, 1040u);
  EXPECT_EQ(clock.Stamp(Own(600), 600, rate).time, 600u);  // Back in time, as the stream says.
  EXPECT_EQ(clock.Stamp(Own(600), 600, rate).time, 640u);
  clock.Restart();
  EXPECT_EQ(clock.Stamp(Own(300), 300, rate).time, 300u);
}

}  // namespace
}  // namespace quobrin::mpeg4
