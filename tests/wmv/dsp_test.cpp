/*
 * Holds the sample kernels for transforms, motion compensation and filters to their plain
 * versions. Each comparison builds one kernel set without SIMD and one for a level that SimdLevels
 * offers, runs both on the same random input and compares whole buffers, so that writes outside a
 * block show up as well. Kernels that change their input get a copy for each run. Two tests go
 * further: one checks the shortcut for blocks with only a DC coefficient against the full
 * transform, the other checks the deblocking decision against numbers worked out by hand.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "support/kernels.h"
#include "wmv/dsp/filter.h"
#include "wmv/dsp/motion.h"
#include "wmv/dsp/transform.h"

namespace quobrin::wmv {
namespace {

using test::Bytes;
using test::Random;
using test::SimdLevels;

constexpr int kStride = 48;
constexpr int kArea = 24 * kStride;
// Four rows down and four samples in, so that filter taps above and to the left of a block stay
// inside the buffer.
constexpr int kOrigin = 4 * kStride + 4;

// From a few small values to a full block of extremes.
CoefBlock RandomCoefs(Random& random) {
  CoefBlock coefs;
  // The limit runs from 7 to 32767, so the values range from -8 to 7 up to the whole of int16_t.
  const int limit = (1 << random.Between(3, 15)) - 1;
  // Makes 1 to 128 draws. Positions may repeat, so even 128 draws can leave some of the 64 at
  // zero.
  for (int count = 1 << random.Between(0, 7); count > 0; --count) {
    coefs.values[random.Between(0, 63)] = static_cast<int16_t>(random.Between(-limit - 1, limit));
  }
  return coefs;
}

// Compares the bytes of the two objects, so the types need no comparison operator but must have no
// padding.
template <typename Block>
bool Equal(const Block& a, const Block& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// The order must be the same for every kernel set, because the test picks the plain and the SIMD
// version of a transform by the same index.
std::vector<TransformKernels::Kernel> AllTransforms(const TransformKernels& kernels) {
  std::vector all = {kernels.idct8x8Intra, kernels.idct8x8Int16, kernels.vc1Transform8x8Put,
                     kernels.vc1Transform8x8PutSigned};
  all.insert(all.end(), std::begin(kernels.idctInter), std::end(kernels.idctInter));
  all.insert(all.end(), std::begin(kernels.vc1Transform), std::end(kernels.vc1Transform));
  return all;
}

TEST(WmvDsp, SimdTransformsMatchPlain) {
  const TransformKernels plain(SimdLevel::kNone);
  Random random;
  for (const SimdLevel level : SimdLevels()) {
    const TransformKernels simd(level);
    for (int round = 0; round < 3000; ++round) {
      // The rounds take the transforms in turn, so each gets an equal share of the 3000, give or
      // take one.
      const size_t which = round % AllTransforms(plain).size();
      const CoefBlock coefs = RandomCoefs(random);
      // A transform clears the coefficients it has used, so each of the four calls needs its own
      // copy.
      CoefBlock used[4] = {coefs, coefs, coefs, coefs};
      // Random samples to start from, because some transforms add to what is there. The rows are
      // longer than the block, so a write beyond its width shows too.
      Bytes expected = random.Samples(8 * kStride);
      Bytes actual = expected;
      AllTransforms(plain)[which](expected.data(), kStride, used[0]);
      AllTransforms(simd)[which](actual.data(), kStride, used[1]);
      ASSERT_EQ(actual, expected) << "transform " << which;

      SignedBlock blocks[2];
      plain.vc1Transform8x8Int16(blocks[0], used[2]);
      simd.vc1Transform8x8Int16(blocks[1], used[3]);
      ASSERT_TRUE(Equal(blocks[0], blocks[1]));
      // Clearing is part of what a kernel must do: a coefficient left behind would leak into the
      // next block decoded into the same storage.
      for (const CoefBlock& left : used) ASSERT_TRUE(Equal(left, CoefBlock()));
    }
  }
}

TEST(WmvDsp, TheDcShortcutEqualsTheTransforms) {
  const TransformKernels plain(SimdLevel::kNone);
  Random random;
  for (const TransformKernels& kernels : {plain, BestKernels<TransformKernels>()}) {
    // Steps of 97 cover the range coarsely, and every value from -273 to 300 is tried, where
    // rounding matters most. As an int, dc can pass INT16_MAX and end the loop.
    for (int dc = INT16_MIN; dc <= INT16_MAX; dc += std::abs(dc) < 300 ? 1 : 97) {
      for (const bool vc1 : {false, true}) {
        Bytes expected = random.Samples(64);
        Bytes actual = expected;
        CoefBlock coefs = {{static_cast<int16_t>(dc)}};
        (vc1 ? plain.vc1Transform : plain.idctInter)[kTransform8x8](expected.data(), 8, coefs);
        // The expected samples come from the plain transform even when the best kernels are under
        // test, so both sets are held to the same result.
        kernels.addDc(actual.data(), 8, vc1 ? Vc1TransformOfDc(dc) : IdctOfDc(dc));
        ASSERT_EQ(actual, expected) << dc;
      }
    }
  }
}

TEST(WmvDsp, SimdMotionMatchesPlain) {
  const MotionKernels plain(SimdLevel::kNone);
  Random random;
  for (const SimdLevel level : SimdLevels()) {
    const MotionKernels simd(level);
    for (int round = 0; round < 1024; ++round) {
      // The low six bits of the round select the case: two each for x and y, one for rounding, one
      // for blending. 1024 rounds thus run each of the 64 cases 16 times, with new samples each
      // time.
      const auto field = [&](int shift, int mask) { return static_cast<uint8_t>(round >> shift & mask); };
      const auto blend = static_cast<Blend>(field(5, 1));
      const Bytes source = random.Samples(kArea);
      const Bytes before = random.Samples(kArea);
      const auto predict = [&](const MotionKernels& kernels) {
        const SubPel large = {field(0, 3), field(2, 3), field(4, 1), 16};
        const SubPel small = {large.x, large.y, large.rounding, 8};
        Bytes out = before;
        // The three outputs start at columns 0, 17 and 26. The free column between neighbours
        // keeps its old samples, so a write that is too wide is noticed.
        kernels.McBicubic16x16(blend, large)(&out[0], kStride, &source[kOrigin], kStride, large);
        kernels.McBicubic8x8(small)(&out[17], kStride, &source[kOrigin], kStride, small);
        kernels.McBilinear8x8(blend, small)(&out[26], &source[kOrigin], kStride, 9 * kStride, small);
        return out;
      };
      ASSERT_EQ(predict(simd), predict(plain)) << "round " << round;
    }
  }
}

TEST(WmvDsp, SimdFiltersMatchPlain) {
  const FilterKernels plain(SimdLevel::kNone);
  Random random;
  for (const SimdLevel level : SimdLevels()) {
    const FilterKernels simd(level);
    for (int round = 0; round < 2000; ++round) {
      const Bytes before = random.Samples(kArea);
      const int quant = random.Between(1, 31);
      // One bit for each of four segments, with at least one set.
      const unsigned segments = random.Between(1, 15);
      SignedBlock blocks[3];
      for (SignedBlock& block : blocks) {
        for (auto& row : block.rows)
          std::ranges::generate(row, [&] { return static_cast<int16_t>(random.Between(-512, 512)); });
      }
      const auto filter = [&](const FilterKernels& kernels) {
        Bytes out = before;
        // Even rounds take the VC-1 deblockers and odd ones those of WMV2, a thousand each per
        // level.
        const FilterKernels::Deblockers& deblockers = round % 2 == 0 ? kernels.vc1 : kernels.wmv2;
        deblockers.filterHEdge(&out[kOrigin], kStride, 9, quant, segments);
        deblockers.filterVEdge(&out[kOrigin + 22], kStride, 9 * kStride, quant, segments);
        // Smoothing works in place on both blocks, so each run copies them and the second kernel
        // set sees the same input as the first.
        SignedBlock left = blocks[0];
        SignedBlock right = blocks[1];
        kernels.overlapSmooth(left, right);
        kernels.overlapSmoothStore(&out[kOrigin + 32], kStride, &blocks[2], left);
        // Without a second block, the other path of the store is taken.
        kernels.overlapSmoothStore(&out[kOrigin + 32 + 11 * kStride], kStride, nullptr, right);
        return out;
      };
      ASSERT_EQ(filter(simd), filter(plain)) << "round " << round;
    }
  }
}

// By hand: the step's activity is -7, the sides have none, and so each side moves by 5 * 7 / 8.
TEST(WmvDsp, OnlyWmv3LetsTheThirdLineDecideForItsSegment) {
  const Bytes step = {100, 100, 100, 100, 80, 80, 80, 80};
  const Bytes filtered = {100, 100, 100, 96, 84, 80, 80, 80};
  const FilterKernels plain(SimdLevel::kNone);
  const auto firstLine = [&](FilterKernels::Deblock deblock, int quant) {
    // Only the first of the four lines has the step. The others are flat, so the third line gives
    // no reason to filter.
    Bytes lines(4 * 8, 90);
    std::ranges::copy(step, lines.begin());
    deblock(&lines[4], 8, 0, quant, 1);
    return Bytes(lines.begin(), lines.begin() + 8);
  };
  // The activity of 7 must be below the quantizer: 8 filters and 7 does not. The move of 35 / 8 is
  // cut to 4, which gives 96 and 84.
  EXPECT_EQ(firstLine(plain.wmv2.filterVEdge, 8), filtered);
  EXPECT_EQ(firstLine(plain.wmv2.filterVEdge, 7), step);
  // Here the flat third line decides for all four, so the step stays although the first line alone
  // would pass.
  EXPECT_EQ(firstLine(plain.vc1.filterVEdge, 8), step);
}

}  // namespace
}  // namespace quobrin::wmv
