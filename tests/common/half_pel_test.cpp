/*
 * Checks the half-sample kernels of each SIMD level against the plain ones, which serve as the
 * reference. Both get the same random source and the same random destination, and the whole
 * destination is compared, so a write outside the block fails as well. The pair kernels, the plain
 * one included, are then held to two calls of the plain kernel for single blocks.
 */
#include "common/dsp/half_pel.h"

#include <gtest/gtest.h>

#include "support/kernels.h"

namespace quobrin::test {
namespace {

TEST(HalfPel, SimdMatchesPlain) {
  constexpr int kStride = 24;
  const HalfPelKernels plain(SimdLevel::kNone);
  Random random;
  for (const SimdLevel level : SimdLevels()) {
    const HalfPelKernels simd(level);
    for (int round = 0; round < 2000; ++round) {
      const auto blend = static_cast<Blend>(random.Between(0, 1));
      const auto phase = static_cast<HalfPelPhase>(random.Between(0, 3));
      const int width = 4 << random.Between(0, 2);
      const int height = 2 * random.Between(1, 8);
      const int rounding = random.Between(0, 1);
      // A level that fell back to the plain kernel would only be compared with itself.
      ASSERT_NE(simd.Get(blend, width, phase), plain.Get(blend, width, phase));

      // One row more than the tallest block, since a vertical half phase also reads the row below.
      const Bytes source = random.Samples(17 * kStride);
      Bytes expected = random.Samples(16 * kStride);
      // Equal old contents matter to a blend that mixes the prediction with what is already there.
      Bytes actual = expected;
      // The source starts one sample in, so that it is not aligned.
      plain.Get(blend, width, phase)(expected.data(), kStride, source.data() + 1, kStride, height, rounding);
      simd.Get(blend, width, phase)(actual.data(), kStride, source.data() + 1, kStride, height, rounding);
      ASSERT_EQ(actual, expected) << "phase " << phase << ", rounding " << rounding;
    }
  }
}

// Each block of a pair as a block by itself, with the blocks apart by an odd number of samples in both.
TEST(HalfPel, PairsMatchSingleBlocks) {
  constexpr int kStride = 40;
  const HalfPelKernels plain(SimdLevel::kNone);
  Random random;
  for (const SimdLevel level : SimdLevels()) {
    for (const HalfPelKernels& kernels : {plain, HalfPelKernels(level)}) {
      for (int round = 0; round < 1000; ++round) {
        const auto phase = static_cast<HalfPelPhase>(random.Between(0, 3));
        const int height = 2 * random.Between(1, 8);
        const int rounding = random.Between(0, 1);
        // From 9 to 29: the blocks, 8 wide, never overlap. With its offset of 1 and the extra
        // sample on the right, the second ends at 1 + 29 + 9 = 39, within the stride of 40.
        const int apart = 2 * random.Between(0, 10) + 9;

        const Bytes source = random.Samples(17 * kStride);
        Bytes expected = random.Samples(16 * kStride);
        Bytes actual = expected;
        for (const int offset : {0, apart}) {
          plain.Get(Blend::kPut, 8, phase)(expected.data() + offset, kStride, source.data() + 1 + offset, kStride,
                                           height, rounding);
        }
        kernels.GetPair(phase)(actual.data(), actual.data() + apart, kStride, source.data() + 1,
                               source.data() + 1 + apart, kStride, height, rounding);
        ASSERT_EQ(actual, expected) << "phase " << phase << ", rounding " << rounding;
      }
    }
  }
}

}  // namespace
}  // namespace quobrin::test
