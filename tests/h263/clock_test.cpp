#include <gtest/gtest.h>

#include <cmath>

#include "h263/clock.h"

namespace quobrin::h263 {
namespace {

// Custom picture clocks of H.263 5.1.7 divide 1,800,000 ticks a second: 1001 x 7 of them make a rate that divides no
// scale of whole milliseconds.
TEST(PictureClock, MadeUpTimesKeepTheRateOverLongRunsAndFollowAnInputTime) {
  for (const FrameRate rate : {FrameRate{30000, 1001}, FrameRate{1'800'000, 7007}, FrameRate{25, 1}}) {
    PictureClock clock;
    constexpr uint64_t kPictures = 100'000;
    constexpr uint64_t kInputAt = kPictures / 2;
    const MediaTimestamp input = {.present = 1, .timeScale = 90000, .time = 987'660'000};  // 10,974,000 ms.
    for (uint64_t picture = 0; picture < kPictures; ++picture) {
      const MediaTimestamp stamp = clock.Stamp(picture == kInputAt ? input : MediaTimestamp{});
      clock.CountPicture(rate);
      ASSERT_TRUE(stamp.present);
      if (picture == kInputAt) {
        ASSERT_EQ(stamp.timeScale, input.timeScale);
        ASSERT_EQ(stamp.time, input.time);
        continue;
      }
      ASSERT_EQ(stamp.timeScale, 1000U);
      const uint64_t count = picture < kInputAt ? picture : picture - kInputAt;
      const long double start = picture < kInputAt ? 0 : input.time / 90.0L;
      const long double exact = start + static_cast<long double>(count) * 1000 * rate.denominator / rate.numerator;
      ASSERT_LE(std::abs(static_cast<long double>(stamp.time) - exact), 0.5L)
          << "picture " << picture << " at " << rate.numerator << '/' << rate.denominator;
    }
  }
}

// A made-up time keeps the bytes that the host gave with its input, and one that follows a host time in another scale
// counts from it rounded to the millisecond.
TEST(PictureClock, MadeUpTimesKeepTheInputsFlags) {
  PictureClock clock;
  clock.Stamp({.present = 1, .timeScale = 3, .time = 2});  // 666.7 ms.
  clock.CountPicture({25, 1});
  const MediaTimestamp stamp = clock.Stamp({.flags = 9, .discontinuity = 1});
  EXPECT_EQ(stamp.flags, 9);
  EXPECT_EQ(stamp.discontinuity, 1);
  EXPECT_EQ(stamp.time, 707U);
}

TEST(PictureClock, ACustomClockWithoutADivisorHoldsTheTime) {
  PictureClock clock;
  clock.CountPicture({30000, 1001});
  for (int picture = 0; picture < 3; ++picture) {
    EXPECT_EQ(clock.Stamp({}).time, 33U);
    clock.CountPicture({1, 0});
  }
}

}  // namespace
}  // namespace quobrin::h263
