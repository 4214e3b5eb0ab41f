/*
 * Pins the rounding of the prediction kernels with sums worked out by hand, then holds each SIMD
 * level to the plain kernels on random input. The second test shows only that the two agree, so it
 * leans on the first for the values. Both pick a kernel by blend, then by phase.
 */
#include "mpeg2/dsp/interpolation.h"

#include <gtest/gtest.h>

#include "support/kernels.h"

namespace quobrin::test {
namespace {

using mpeg2::Interpolation;
using mpeg2::InterpolationKernels;
using mpeg2::PhaseOf;

constexpr int kStride = 32;

TEST(Mpeg2Interpolation, RoundsAsWorkedOutByHand) {
  const InterpolationKernels kernels(SimdLevel::kNone);
  const auto predict = [](const mpeg2::PhaseKernels& family, int phase, std::array<uint8_t, 4> corner) {
    Bytes src(3 * kStride);
    Bytes dst(2 * kStride);
    std::copy_n(&corner[0], 2, &src[0]);
    std::copy_n(&corner[2], 2, &src[kStride]);
    family[0][phase](dst.data(), kStride, src.data(), kStride, 2, 0);
    return dst[0];
  };
  const Interpolation& half = kernels.Get(true, false);
  // A quarter step averages the nearer sample with the rounded midpoint. The midpoint of 0 and 255
  // is 128, so this is (0 + 128 + 1) / 2 = 64, and from the other side (255 + 128 + 1) / 2 = 192.
  EXPECT_EQ(predict(half.luma, PhaseOf(1, 0), {0, 255}), 64);
  EXPECT_EQ(predict(half.luma, PhaseOf(2, 0), {0, 255}), 128);
  EXPECT_EQ(predict(half.chroma, PhaseOf(3, 0), {0, 255}), 192);
  EXPECT_EQ(predict(half.luma, PhaseOf(1, 1), {0, 255, 65, 65}), 64);
  EXPECT_EQ(predict(half.luma, PhaseOf(2, 1), {1, 2, 1, 2}), 2);
  EXPECT_EQ(predict(half.chroma, PhaseOf(2, 1), {1, 2, 1, 2}), 1);
  EXPECT_EQ(predict(kernels.Get(false, true).luma, PhaseOf(1, 1), {7, 99, 99, 99}), 7);
}

TEST(Mpeg2Interpolation, SimdEqualsPlain) {
  const InterpolationKernels plain(SimdLevel::kNone);
  Random random;
  for (const SimdLevel level : SimdLevels()) {
    const InterpolationKernels simd(level);
    for (int round = 0; round < 1000; ++round) {
      const auto planes = random.OneIn(2) ? &Interpolation::luma : &Interpolation::chroma;
      const int blend = random.Between(0, 1);
      const int phase = random.Between(0, mpeg2::kPhaseCount - 1);
      const int height = 4 << random.Between(0, 2);
      const Bytes src = random.Samples(17 * kStride);
      Bytes expected = random.Samples(16 * kStride);
      // Both start from the same random bytes, so what a kernel reads from its destination or
      // leaves untouched there is compared too.
      Bytes actual = expected;
      (plain.Get(true, false).*planes)[blend][phase](expected.data(), kStride, &src[1], kStride, height, 0);
      (simd.Get(true, false).*planes)[blend][phase](actual.data(), kStride, &src[1], kStride, height, 0);
      ASSERT_EQ(actual, expected) << "blend " << blend << ", phase " << phase;
    }
  }
}

}  // namespace
}  // namespace quobrin::test
