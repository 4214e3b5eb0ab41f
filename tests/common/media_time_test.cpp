/*
 * Checks the rounded 64-bit multiply and divide, and the clock that makes up times for pictures
 * that have none. Stamp gives a picture its time, and Advance then moves the clock on by a number
 * of ticks. The long runs show that rounding does not add up, as the time is compared with the
 * exact product of count and tick at each picture. A picture's own time becomes the new start for
 * the count.
 */
#include "common/media_time.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace quobrin::test {
namespace {

TEST(MulDivRounded, RoundsHalvesUpAndKeepsProductsBeyond64Bits) {
  struct Case {
    uint64_t a, b, c, expected;
  };
  constexpr uint64_t kMax = ~uint64_t{0};
  // 7 x 3 / 2 = 10.5 becomes 11. The largest value times 2 / 4 is 2^63 - 0.5, which becomes 2^63,
  // or kMax / 2 + 1.
  for (const Case& test :
       {Case{7, 3, 2, 11}, Case{5, 1, 2, 3}, Case{1, 1, 3, 0}, Case{2, 1, 3, 1}, Case{kMax, kMax, kMax, kMax},
        Case{kMax, 2, 4, kMax / 2 + 1}, Case{uint64_t{1} << 63, 6, uint64_t{1} << 62, 12}, Case{0, kMax, 1, 0},
        Case{kMax, kMax - 1, kMax, kMax - 1}}) {
    EXPECT_EQ(MulDivRounded(test.a, test.b, test.c), test.expected) << test.a << " x " << test.b << " / " << test.c;
  }
#ifdef __SIZEOF_INT128__
  std::mt19937_64 random(1);
  for (int round = 0; round < 20000; ++round) {
    // Of any width, so that small divisors and products beyond 64 bits both come up.
    const auto draw = [&] { return random() >> (random() % 64); };
    // The divisor is at least 1, as zero has no quotient.
    const uint64_t a = draw(), b = draw(), c = std::max<uint64_t>(draw(), 1);
    const unsigned __int128 exact = (static_cast<unsigned __int128>(a) * b + c / 2) / c;
    // A quotient beyond 64 bits has no representable result to compare.
    if (exact >> 64) continue;
    ASSERT_EQ(MulDivRounded(a, b, c), static_cast<uint64_t>(exact)) << a << " x " << b << " / " << c;
  }
#endif
}

// Whether `time` in `scale` lies within half a unit of `count` ticks of `tick` after `start`.
::testing::AssertionResult Near(uint64_t time, uint32_t scale, uint64_t start, uint64_t count, TickLength tick) {
  const long double exact = static_cast<long double>(count) * tick.numerator * scale / tick.denominator;
  const long double error = static_cast<long double>(time) - static_cast<long double>(start) - exact;
  // The bounds differ because halves round up: a time may be exactly 0.5 too late but never 0.5
  // too early.
  if (error <= 0.5L && error > -0.5L) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "picture " << count << ": " << time << " is " << error << " off";
}

TEST(MadeUpClock, StaysWithinHalfAUnitOverLongRuns) {
  for (const FrameRate rate :
       {FrameRate{30000, 1001}, FrameRate{24000, 1001}, FrameRate{60000, 1001}, FrameRate{25, 1}}) {
    MadeUpClock clock;
    // At 30000/1001 a frame lasts 33.37 ms. Rounding each one to 33 would put the clock some 73
    // seconds behind by the end.
    for (uint64_t picture = 0; picture < 200'000; ++picture) {
      const MediaTimestamp stamp = clock.Stamp({});
      ASSERT_TRUE(stamp.present);
      ASSERT_EQ(stamp.timeScale, 1000u);
      ASSERT_TRUE(Near(stamp.time, 1000, 0, picture, FrameTick(rate))) << rate.numerator << '/' << rate.denominator;
      clock.Advance(1, FrameTick(rate));
    }
  }
}

TEST(MadeUpClock, AnOwnTimeAnchorsTheTimesAfterIt) {
  MadeUpClock clock;
  const TickLength field = FieldTick({30000, 1001});
  // Leaves the clock at a made-up time, which the picture's own time then has to replace.
  for (int picture = 0; picture < 1000; ++picture) {
    clock.Stamp({});
    clock.Advance(2, field);
  }
  const MediaTimestamp own = {.flags = 7, .present = 1, .timeScale = 90000, .time = 123'456'789};
  EXPECT_EQ(clock.Stamp(own).time, own.time);
  // At 90000 units a second a field is 1501.5 units, so these three make 4504.5 and the next time
  // falls on a half.
  clock.Advance(3, field);  // A frame with a repeated field.
  for (uint64_t picture = 0; picture < 100'000; ++picture) {
    // An empty stamp takes on the scale and flags of the last own time as well.
    const MediaTimestamp stamp = clock.Stamp({});
    ASSERT_EQ(stamp.timeScale, 90000u);
    ASSERT_EQ(stamp.flags, 7);
    ASSERT_TRUE(Near(stamp.time, 90000, own.time, 3 + 2 * picture, field));
    clock.Advance(2, field);
  }
}

TEST(MadeUpClock, ATickOfAnotherLengthCountsOnFromTheTimeReached) {
  MadeUpClock clock;
  // Three ticks of 33.33 ms make 100. Had each been rounded by itself, the sum would be 99.
  for (int picture = 0; picture < 3; ++picture) clock.Advance(1, FrameTick({30, 1}));
  EXPECT_EQ(clock.Now().time, 100u);
  // 50 ticks of 40 ms add 2000 to the 100 already reached.
  for (int picture = 0; picture < 50; ++picture) clock.Advance(1, FrameTick({25, 1}));
  EXPECT_EQ(clock.Now().time, 2100u);
  clock.Restart();
  EXPECT_EQ(clock.Now().time, 0u);
}

}  // namespace
}  // namespace quobrin::test
