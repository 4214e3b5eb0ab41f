/*
 * Checks the sample kernels in two steps. The plain transform is held against an inverse DCT
 * worked out in floating point, and then the SIMD kernels of each level against the plain ones,
 * byte for byte, on random input. The plain set is thus the reference for SIMD, and a change to
 * the output of one has to be made in the other as well. RandomBlock supplies the coefficients for
 * the transforms.
 */
#include "rvg2/dsp/kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "support/kernels.h"

namespace quobrin::test {
namespace {

using rvg2::Rvg2CoefficientEntry;
using rvg2::Rvg2KernelSet;

// Often confined to the first one, two or four rows, which the transform may treat apart.
std::vector<Rvg2CoefficientEntry> RandomBlock(Random& random, int maxLevel) {
  // The end is 8, 16, 32 or 64. Taking the first position modulo it (9 becomes 1 when the end is
  // 8) means that a block is never empty, which the draw of a count from 1 to its size needs.
  // Steps of at least 1 make the positions rise without repeats.
  const int end = 8 << random.Between(0, 3);
  std::vector<Rvg2CoefficientEntry> block;
  for (int position = random.Between(0, 9) % end; position < end; position += random.Between(1, 12)) {
    block.push_back(
        {static_cast<int16_t>(random.Between(-maxLevel, maxLevel)), Rvg2CoefficientEntry::PositionOf(position)});
  }
  return block;
}

TEST(Rvg2Kernels, TheTransformRoundsTheExactOne) {
  // The orthonormal basis of the 8-point DCT. With it, a level of 8 at position 0 adds 8 / sqrt(8)
  // / sqrt(8) = 1 to all 64 samples.
  const auto basis = [](int frequency, int sample) {
    return std::cos((2 * sample + 1) * frequency * std::numbers::pi / 16) / (frequency == 0 ? std::sqrt(8.0) : 2.0);
  };
  Random random;
  for (int round = 0; round < 100; ++round) {
    const auto block = RandomBlock(random, 300);
    Bytes samples(64, 100);
    Rvg2KernelSet(SimdLevel::kNone).addTransform(samples.data(), 8, block.data(), static_cast<int>(block.size()));
    for (int i = 0; i < 64; ++i) {
      double exact = 100;
      for (const Rvg2CoefficientEntry& entry : block)
        exact += entry.level * basis(entry.Column(), i % 8) * basis(entry.Row(), i / 8);
      // Rounding to whole samples takes up to 0.5 of the tolerance, and the rest is left for the
      // inexactness of the kernel itself.
      ASSERT_NEAR(samples[i], std::clamp(exact, 0.0, 255.0), 0.65);
    }
  }
}

TEST(Rvg2Kernels, SimdMatchesPlain) {
  constexpr int kStride = 96;
  // Four rows down and 8 samples in, so that a kernel can reach above and to the left of its
  // origin within the buffer.
  constexpr int kOrigin = 4 * kStride + 8;
  const Rvg2KernelSet plain(SimdLevel::kNone);
  Random random;
  for (const SimdLevel level : SimdLevels()) {
    const Rvg2KernelSet simd(level);
    for (int round = 0; round < 300; ++round) {
      const auto check = [&](const char* name, auto kernel, auto... arguments) {
        // If a level shared the plain function, the comparison would pass without testing
        // anything.
        ASSERT_NE(simd.*kernel, plain.*kernel);
        Bytes expected = random.Samples(24 * kStride);
        Bytes actual = expected;
        (plain.*kernel)(expected.data() + kOrigin, kStride, arguments...);
        (simd.*kernel)(actual.data() + kOrigin, kStride, arguments...);
        // The whole buffers are compared, so a stray write around the block fails too.
        ASSERT_EQ(actual, expected) << name;
      };
      const auto block = RandomBlock(random, random.OneIn(3) ? 2047 : 100);
      check("put", &Rvg2KernelSet::putTransform, block.data(), static_cast<int>(block.size()));
      // The random count may cut the list short, and entries beyond it must then have no effect.
      check("add", &Rvg2KernelSet::addTransform, block.data(), random.Between(1, static_cast<int>(block.size())));

      const Bytes source = random.Samples(24 * kStride);
      check("average8", &Rvg2KernelSet::average8, source.data());
      check("average16", &Rvg2KernelSet::average16, source.data());
      rvg2::OverlapPredictions predictions;
      std::memcpy(&predictions, source.data(), sizeof predictions);
      check("overlap", &Rvg2KernelSet::overlap, predictions);

      Bytes strengths(kStride);
      for (uint8_t& strength : strengths) strength = static_cast<uint8_t>(random.Between(0, 14));
      check("upper edges", &Rvg2KernelSet::deblockUpperEdges, strengths.data(), random.Between(1, 9));
      check("left edges", &Rvg2KernelSet::deblockLeftEdges, strengths.data(), random.Between(1, 9));
      // A failed ASSERT leaves just the lambda, so the test has to stop itself here.
      if (HasFatalFailure()) return;
    }
  }
}

// Wide enough for the strips that the kernels filter side by side, with strengths that take their shorter ways: all
// 1, and 0 or 1, as where the ends of a line are left alone.
TEST(Rvg2Kernels, SmoothingSimdMatchesPlain) {
  constexpr int kStride = 320;
  constexpr int kOrigin = 4 * kStride + 8;
  const Rvg2KernelSet plain(SimdLevel::kNone);
  Random random;
  for (const SimdLevel level : SimdLevels()) {
    const Rvg2KernelSet simd(level);
    for (int round = 0; round < 400; ++round) {
      // At most 304, which from column 8 ends at 312 and leaves 8 samples of the line spare.
      const int width = random.Between(16, kStride - 16);
      Bytes strengths(kStride);
      const int kind = random.Between(0, 3);
      for (int x = 0; x < width; ++x) {
        const bool end = x < 3 || x >= width - 3;
        strengths[x] = static_cast<uint8_t>(kind == 0   ? random.Between(0, 14)
                                            : kind == 1 ? 1
                                            : kind == 2 ? random.Between(0, 1)
                                                        : !end);
      }
      const Bytes source = random.Samples(24 * kStride);
      for (const auto smooth : {&Rvg2KernelSet::smoothHorizontally, &Rvg2KernelSet::smoothVertically}) {
        Bytes expected(24 * kStride), actual(24 * kStride);
        const int height = random.Between(2, 16);
        (plain.*smooth)(expected.data() + kOrigin, kStride, source.data() + kOrigin, kStride, width, height,
                        strengths.data(), nullptr);
        // In two calls, the second going on from the first with what it carried, or without.
        rvg2::SmoothingCarry carry;
        rvg2::SmoothingCarry* const carried = random.OneIn(4) ? nullptr : &carry;
        const int split = random.Between(1, height - 1);
        for (const auto& [first, lines] : {std::pair(0, split), {split, height - split}}) {
          carry.resume = first > 0;
          (simd.*smooth)(actual.data() + kOrigin + first * kStride, kStride, source.data() + kOrigin + first * kStride,
                         kStride, width, lines, strengths.data(), carried);
        }
        ASSERT_EQ(actual, expected) << "width " << width << ", strengths of kind " << kind;
      }
    }
  }
}

}  // namespace
}  // namespace quobrin::test
