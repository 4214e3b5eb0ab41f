/*
 * Checks the interpolation filters in steps that rest on one another. Hand-worked runs fix the
 * plain kernels, the plain kernels then judge each SIMD form pass by pass, and the blocks that
 * interpolate both ways in one call are compared with plain single passes. In the random tests
 * both output buffers start from the same samples and are compared whole, so averaging sees equal
 * input and a stray write shows up.
 */
#include "mpeg4dsp/filters.h"

#include <gtest/gtest.h>

#include "support/kernels.h"

namespace quobrin::mpeg4dsp {
namespace {

using test::Bytes;

// In the step at 4 eighths, output 3 lies between 0 and 255. Its sum is 16 * 255 = 4080, and (4080
// + 16) >> 5 is 128, or 127 once the rounding control takes 1 off. At 6 eighths, that 128 is
// averaged with the 255 on its right and gives 192.
TEST(Filters, GiveHandWorkedValuesInBothDirections) {
  const Bytes step = {0, 0, 0, 0, 255, 255, 255, 255, 255};
  const Bytes ramp = {10, 20, 30, 40, 50, 60, 70, 80, 90};
  const struct {
    Filter filter;
    Bytes run;
    int eighths;
    int roundingControl;
    Bytes expected;
  } kCases[] = {
      {Filter::kEightTap, step, 4, 0, {0, 16, 0, 128, 255, 239, 255, 255}},
      // The middle sum is 127.5, so the rounding control decides.
      {Filter::kEightTap, step, 4, 1, {0, 16, 0, 127, 255, 239, 255, 255}},
      {Filter::kEightTap, step, 6, 0, {0, 8, 0, 192, 255, 247, 255, 255}},
      // Mirroring bends the ends of a ramp.
      {Filter::kEightTap, ramp, 4, 0, {14, 25, 35, 45, 55, 65, 75, 86}},
      {Filter::kEightTap, ramp, 2, 0, {12, 23, 33, 43, 53, 63, 73, 83}},
      {Filter::kEightTap, ramp, 2, 1, {12, 22, 32, 42, 52, 62, 72, 83}},
      {Filter::kBilinear, ramp, 2, 0, {13, 23, 33, 43, 53, 63, 73, 83}},
      {Filter::kBilinear, ramp, 7, 1, {18, 28, 38, 48, 58, 68, 78, 88}},
  };
  const FilterKernels plain(SimdLevel::kNone);
  for (const auto& c : kCases) {
    for (const Direction direction : {Direction::kHorizontal, Direction::kVertical}) {
      const bool horizontal = direction == Direction::kHorizontal;
      Bytes source(81);
      // Nine samples make eight outputs, so the source is 9 x 9. The run is laid along each row or
      // down each column, and the other axis stays constant.
      for (int i = 0; i < 81; ++i) source[i] = c.run[horizontal ? i % 9 : i / 9];
      Bytes block(64);
      plain.Get(c.filter, direction, Blend::kPut, 8)(block.data(), 8, source.data(), 9, 8, c.eighths,
                                                     c.roundingControl);
      for (int i = 0; i < 64; ++i) ASSERT_EQ(block[i], c.expected[horizontal ? i % 8 : i / 8]) << &c - kCases;
    }
  }
}

TEST(Filters, SimdMatchesPlain) {
  constexpr int kStride = 24;
  const FilterKernels plain(SimdLevel::kNone);
  test::Random random;
  for (const SimdLevel level : test::SimdLevels()) {
    const FilterKernels simd(level);
    for (int round = 0; round < 3000; ++round) {
      const auto filter = static_cast<Filter>(random.Between(0, 1));
      const auto direction = static_cast<Direction>(random.Between(0, 1));
      const auto blend = static_cast<Blend>(random.Between(0, 1));
      const int width = 4 << random.Between(0, 2);
      // Eight taps mirror at the ends of a column, so vertical passes get whole blocks of 8 or 16
      // rows. Horizontal passes take any height up to 17, as a first pass makes one row more than
      // the block.
      const int height = direction == Direction::kVertical ? 8 * random.Between(1, 2) : random.Between(1, 17);
      const int eighths = filter == Filter::kEightTap ? 2 * random.Between(1, 3) : random.Between(1, 7);
      const int rounding = random.Between(0, 1);
      const FilterKernels::Pass plainPass = plain.Get(filter, direction, blend, width);
      const FilterKernels::Pass simdPass = simd.Get(filter, direction, blend, width);
      // Equal pointers would mean that the plain kernel is compared with itself.
      ASSERT_NE(simdPass, plainPass);

      const Bytes source = random.Samples(17 * kStride);
      Bytes expected = random.Samples(17 * kStride);
      Bytes actual = expected;
      plainPass(expected.data(), kStride, source.data() + 1, kStride, height, eighths, rounding);
      simdPass(actual.data(), kStride, source.data() + 1, kStride, height, eighths, rounding);
      ASSERT_EQ(actual, expected) << "round " << round;
    }
  }
}

TEST(Filters, TheBilinearBlockEqualsItsTwoPasses) {
  constexpr int kStride = 32;
  const FilterKernels plain(SimdLevel::kNone);
  test::Random random;
  std::vector<SimdLevel> levels = test::SimdLevels();
  // The plain level is added because its one-call block is itself under test against the two
  // passes.
  levels.push_back(SimdLevel::kNone);
  for (const SimdLevel level : levels) {
    const FilterKernels kernels(level);
    for (int round = 0; round < 1000; ++round) {
      const auto blend = static_cast<Blend>(random.Between(0, 1));
      const int width = 4 << random.Between(0, 2);
      const int height = 2 << random.Between(0, 3);
      const Phase phase = {random.Between(0, 7), random.Between(0, 7)};
      const int rounding = random.Between(0, 1);

      const Bytes source = random.Samples(17 * kStride);
      Bytes rows(17 * kStride);
      Bytes expected = random.Samples(16 * kStride);
      Bytes actual = expected;
      const auto first = plain.Get(Filter::kBilinear, Direction::kHorizontal, Blend::kPut, width);
      const auto second = plain.Get(Filter::kBilinear, Direction::kVertical, blend, width);
      // The vertical pass reads one row below each output, hence height + 1 rows here. This pass
      // stores and the second alone blends, because the old samples must enter the average once,
      // at the end.
      first(rows.data(), kStride, source.data(), kStride, height + 1, phase.x, rounding);
      second(expected.data(), kStride, rows.data(), kStride, height, phase.y, rounding);
      kernels.GetBilinear(blend, width)(actual.data(), kStride, source.data(), kStride, height, phase, rounding);
      ASSERT_EQ(actual, expected) << "round " << round;
    }
  }
}

// The blocks that take eight taps down their columns: rows of four with two taps first, or of eight with eight.
TEST(Filters, TheQpelBlocksEqualTheirTwoPasses) {
  constexpr int kStride = 32;
  const FilterKernels plain(SimdLevel::kNone);
  test::Random random;
  std::vector<SimdLevel> levels = test::SimdLevels();
  levels.push_back(SimdLevel::kNone);
  for (const SimdLevel level : levels) {
    const FilterKernels kernels(level);
    for (int round = 0; round < 2000; ++round) {
      const int width = 4 << random.Between(0, 1);
      const Filter across = width == 4 ? Filter::kBilinear : Filter::kEightTap;
      const int height = width == 4 ? 8 : 8 << random.Between(0, 1);
      const auto blend = static_cast<Blend>(random.Between(0, 1));
      // Eight taps take 2, 4 or 6 eighths, while two taps take any number from 1 to 7. Phase 0 on
      // one axis means that its pass is left out, and on both that nothing remains to be filtered.
      const Phase phase = {across == Filter::kBilinear ? random.Between(0, 7) : 2 * random.Between(0, 3),
                           2 * random.Between(0, 3)};
      if (phase.x == 0 && phase.y == 0) continue;
      const int rounding = random.Between(0, 1);

      const Bytes source = random.Samples(19 * kStride);
      Bytes rows(17 * width);
      Bytes expected = random.Samples(17 * kStride);
      Bytes actual = expected;
      // Starts one row down, at a varying column, so that the 17 rows read by the tallest block
      // have a row of samples on either side.
      const uint8_t* const first = source.data() + kStride + random.Between(0, 7);
      const auto down = plain.Get(Filter::kEightTap, Direction::kVertical, blend, width);
      if (phase.y == 0) {
        plain.Get(across, Direction::kHorizontal, blend, width)(expected.data(), kStride, first, kStride, height,
                                                                phase.x, rounding);
      } else if (phase.x == 0) {
        down(expected.data(), kStride, first, kStride, height, phase.y, rounding);
      } else {
        plain.Get(across, Direction::kHorizontal, Blend::kPut, width)(rows.data(), width, first, kStride, height + 1,
                                                                      phase.x, rounding);
        down(expected.data(), kStride, rows.data(), width, height, phase.y, rounding);
      }
      const auto block = width == 4 ? kernels.GetScaledQpel(blend) : kernels.GetQpel8(blend);
      block(actual.data(), kStride, first, kStride, height, phase, rounding);
      ASSERT_EQ(actual, expected) << "round " << round;
    }
  }
}

}  // namespace
}  // namespace quobrin::mpeg4dsp
