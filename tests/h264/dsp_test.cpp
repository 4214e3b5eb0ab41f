// The SIMD kernels against the plain ones.

#include <gtest/gtest.h>
#include <sys/mman.h>

#include "h264/dsp/inter.h"
#include "h264/dsp/intra.h"
#include "h264/dsp/loop_filter.h"
#include "h264/dsp/transform.h"
#include "support/kernels.h"

namespace quobrin::test {
namespace {

using namespace h264;

// A block of up to 16 rows starts at row 5, column 9, of a 28-row area. Rows 0 to 4 and 21 to 27
// stay around it for kernels that read beyond the block, and they are compared too, so a stray
// write there shows.
constexpr int kStride = 64;
constexpr int kArea = 28 * kStride;
constexpr int kOrigin = 5 * kStride + 9;
constexpr int kToCr = 24;

// `run(kernels, random, samples)` gets the same numbers and samples with each table.
template <typename Kernels, typename Run>
void ExpectSameResults(Run run) {
  const Kernels plain(SimdLevel::kNone);
  for (const SimdLevel level : SimdLevels()) {
    const Kernels simd(level);
    for (uint32_t round = 0; round < 2000; ++round) {
      const auto resultOf = [&](const Kernels& kernels) {
        // A new generator seeded with the round's number gives both tables the same samples and
        // the same choices, as long as `run` draws in an order that does not depend on the
        // kernels.
        Random random(round);
        Bytes samples = random.Samples(kArea);
        run(kernels, random, &samples[kOrigin]);
        return samples;
      };
      ASSERT_TRUE(resultOf(simd) == resultOf(plain)) << "round " << round;
    }
  }
}

TEST(H264Kernels, Interpolation) {
  ExpectSameResults<InterKernels>([](const InterKernels& kernels, Random& random, uint8_t* samples) {
    const Bytes source = random.Samples(kArea);
    const auto blend = static_cast<Blend>(random.Between(0, 1));
    const int width = 4 << random.Between(0, 2);
    const int height = 4 << random.Between(0, 2);
    // Chroma takes all three bits as eighths of a sample and luma the lower two as quarters: x = 6
    // gives 6/8 for chroma and 2/4 for luma.
    const int x = random.Between(0, 7);
    const int y = random.Between(0, 7);
    kernels.H264McLumaQpel(blend, width, x & 3, y & 3)(samples, kStride, &source[kOrigin], kStride, height);
    kernels.H264McChroma(blend, width / 2)({samples + 16, kStride, kToCr}, {&source[kOrigin], kStride, kToCr},
                                           height >> random.Between(0, 1), x, y);
  });
}

// The sanitizers miss a load whose result is unused, and some compilers keep it. A page without access does not.
TEST(H264Kernels, ChromaInterpolationReadsNoThirdPlane) {
  constexpr ptrdiff_t kPlane = 1 << 16;
  // All three planes are reserved without access and the first two are then opened, so a load two
  // plane distances from the start faults. If mmap fails, mprotect rejects its result and the
  // check below catches it.
  auto* const cb = static_cast<uint8_t*>(mmap(nullptr, 3 * kPlane, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  ASSERT_EQ(mprotect(cb, 2 * kPlane, PROT_READ | PROT_WRITE), 0);
  for (const SimdLevel level : SimdLevels()) {
    for (const int width : {2, 4, 8}) {
      const auto predict = InterKernels(level).H264McChroma(Blend::kAverage, width);
      for (const int fraction : {0, 1})
        predict({cb, kStride, kPlane}, {cb + kArea, kStride, kPlane}, 8, fraction, fraction);
    }
  }
  munmap(cb, 3 * kPlane);
}

TEST(H264Kernels, Weighting) {
  ExpectSameResults<InterKernels>([](const InterKernels& kernels, Random& random, uint8_t* samples) {
    const Bytes second = random.Samples(16 * InterKernels::kSecondStride);
    const int width = 2 << random.Between(0, 3);
    const int height = 2 << random.Between(0, 3);
    const int first = random.Between(-128, 128);
    // Keeps both the second weight, sum - first, and the sum of the two within -128 to 127. With
    // first = 100, sum runs from -28 to 127 and the second weight from -128 to 27.
    const int sum = random.Between(std::max(first - 128, -128), std::min(first + 127, 127));
    Weights weights = {first, sum - first, random.Between(-128, 127), random.Between(0, 7)};
    kernels.H264WeightSingle(width)(samples, kStride, height, weights);
    ++weights.shift;
    kernels.H264WeightBi(width)(samples + kToCr, kStride, second.data(), height, weights);
  });
}

// 255 * 128 + 0 * -1 is 32640, and the rounding term for a shift of 8, which is 128, brings it to
// 32768, one more than a signed 16-bit lane holds. The right result is 32768 >> 8 = 128;
// saturating the sum would give 127.
TEST(H264Kernels, RoundingTheLargestWeightedSumDoesNotOverflow) {
  const auto weighted = [](SimdLevel level) {
    Bytes white(kArea, 255);
    const Bytes black(16 * InterKernels::kSecondStride, 0);
    InterKernels(level).H264WeightBi(8)(&white[kOrigin], kStride, black.data(), 8, {128, -1, 0, 8});
    return white[kOrigin];
  };
  EXPECT_EQ(weighted(SimdLevel::kNone), 128);
  for (const SimdLevel level : SimdLevels()) EXPECT_EQ(weighted(level), 128);
}

TEST(H264Kernels, IntraPrediction) {
  ExpectSameResults<IntraKernels>([](const IntraKernels& kernels, Random& random, uint8_t* samples) {
    const auto mode = static_cast<IntraMode>(random.Between(0, kIntraModeCount - 1));
    // The modes that predict across the corner are neighbours in the enum, so a range finds them.
    // Their corner is made available in every round, while the other edge bits stay random.
    const bool needsCorner = mode >= IntraMode::kDiagonalDownRight && mode <= IntraMode::kHorizontalDown;
    const unsigned edges = random.Between(0, 15) | EdgesOf(false, false, false, needsCorner);
    kernels.predict4x4(samples, kStride, mode, edges);
    kernels.predict8x8(samples + kToCr, kStride, mode, edges);
  });
}

TEST(H264Kernels, Transforms) {
  ExpectSameResults<TransformKernels>([](const TransformKernels& kernels, Random& random, uint8_t* samples) {
    const struct {
      TransformKernels::Kernel kernel;
      int count, step;
    } kCases[] = {{kernels.add4x4, 16, 1},
                  {kernels.add8x8, 64, 1},
                  {kernels.addFourBlocks, 64, 1},
                  {kernels.addFourDcs, 64, 16},
                  {kernels.addTwo8x8, 128, 1}};  // Sixteen columns wide, last.
    for (const auto& [kernel, count, step] : kCases) {
      alignas(32) std::array<int16_t, 128> coefficients{};
      // A step of 16 sets only the coefficients 0, 16, 32 and 48, the first of each block, for the
      // kernel that takes DCs alone.
      for (int i = 0; i < count; i += step) coefficients[i] = static_cast<int16_t>(random.Between(-500, 500));
      kernel(std::exchange(samples, samples + 8), kStride, coefficients.data());
      // The kernels must leave the coefficients cleared. Both tables are checked for it here,
      // since the comparison of samples would not show it.
      EXPECT_EQ(coefficients, decltype(coefficients){});
    }
  });
}

TEST(H264Kernels, Deblocking) {
  ExpectSameResults<LoopFilterKernels>([](const LoopFilterKernels& kernels, Random& random, uint8_t* samples) {
    const auto upTo = [&](int high) { return static_cast<uint8_t>(random.Between(0, high)); };
    const auto thresholds = [&] { return EdgeThresholds{{0, upTo(3), upTo(8), upTo(25)}, upTo(255), upTo(18)}; };
    const bool strong = random.OneIn(3);
    EdgeStrengths strengths = 0;
    // One byte for each quarter of the edge, the first drawn on top: 1, 2, 3, 0 become 0x01020300.
    // A strong edge has the strong strength in all four, to go with the kernel that `strong`
    // picks.
    for (int i = 0; i < 4; ++i) strengths = strengths << 8 | (strong ? kStrongStrength : upTo(3));
    const int direction = upTo(1);
    const EdgeThresholds first = thresholds();
    const EdgeThresholds second = thresholds();
    kernels.luma[direction][strong](samples, kStride, first, strengths);
    kernels.chroma[direction][strong](samples + 20, kStride, kToCr, first, second, strengths);
  });
}

// Three macroblocks' motion, for the kernels that compare a macroblock's with its neighbours'. All predict from list 0.
struct TestMotion {
  TestMotion() {
    for (H264MbInfo& mb : info) mb.refId = {{{0, 0, 0, 0}, kBlankMb.refId[1]}};
  }
  // The result points into this object, which must outlive it.
  MotionField Field() const { return {{vectors[0].data(), vectors[1].data()}, info.data()}; }

  std::array<std::array<H264MbMotion, 3>, 2> vectors = {};  // By list and macroblock.
  std::array<H264MbInfo, 3> info = {};
};

TEST(H264Kernels, MotionEdgesMarkBlocksThatMoveByAWholeSample) {
  TestMotion motion;
  motion.vectors[0][0][5] = {4, 0};
  motion.vectors[0][0][10] = {-3, 3};  // Less than a whole sample between frames, but not between fields.
  for (const SimdLevel level : {SimdLevel::kNone, SimdLevel::k128Bit, SimdLevel::k256Bit}) {
    if (level > BestSimdLevel()) continue;
    const LoopFilterKernels kernels(level);
    for (const int lists : {1, 2}) {
      const auto edges = kernels.motionEdges[lists - 1];
      // The low half has a bit for the left edge of each 4x4 block in raster order, the high half
      // for its top edge. Block 5 differs from its neighbours by 4, so bits 5 and 6 are set in the
      // low half, and bits 5 and 9 in the high one.
      EXPECT_EQ(edges(motion.Field(), 0, 1, 2, 4), 0x0220'0060U);
      // With a vertical limit of 2, the 3 of block 10 counts as well. It adds bits 10 and 11 to
      // the low half and bits 10 and 14 to the high one.
      EXPECT_EQ(edges(motion.Field(), 0, 1, 2, 2), 0x4620'0C60U);
    }
  }
}

// Predicting from two pictures, the lists may name them in either order.
TEST(H264Kernels, MotionEdgesMatchListsCrosswise) {
  TestMotion motion;
  const auto predict = [&](int mb, ReferenceId first, MotionVector firstVector, ReferenceId second,
                           MotionVector secondVector) {
    motion.info[mb].refId = {{{first, first, first, first}, {second, second, second, second}}};
    motion.vectors[0][mb].fill(firstVector);
    motion.vectors[1][mb].fill(secondVector);
  };
  predict(0, 1, {8, 0}, 2, {0, 8});
  predict(1, 2, {0, 8}, 1, {8, 0});   // The same, the other way round.
  predict(2, 1, {8, 0}, 2, {0, 12});  // A whole sample lower in the second.
  for (const SimdLevel level : {SimdLevel::kNone, SimdLevel::k128Bit, SimdLevel::k256Bit}) {
    if (level > BestSimdLevel()) continue;
    // Only the top edges of blocks 0 to 3 are marked, against macroblock 2, whose second vector is
    // 4 lower. The left edges, against macroblock 1, stay clear because vectors are compared by
    // picture and not by list.
    EXPECT_EQ(LoopFilterKernels(level).motionEdges[1](motion.Field(), 0, 1, 2, 4), 0x000F'0000U);
  }
}

TEST(H264Kernels, MotionEdges) {
  const LoopFilterKernels plain(SimdLevel::kNone);
  for (const SimdLevel level : SimdLevels()) {
    const LoopFilterKernels simd(level);
    for (uint32_t round = 0; round < 20000; ++round) {
      Random random(round);
      // Few pictures and nearly equal vectors, so that every outcome is common; now and then the extremes.
      const auto reference = [&] {
        return random.OneIn(4) ? kNoReferenceId : static_cast<ReferenceId>(random.Between(0, 2));
      };
      const int spread = random.Between(0, 6);
      const auto component = [&] {
        // The extremes are -32768, -32767, 32766 and 32767, with -1 and 0 between them, so
        // differences reach 65535 and overflow 16 bits.
        return static_cast<int16_t>(random.OneIn(40) ? 32767 * random.Between(-1, 1) - random.Between(0, 1)
                                                     : random.Between(-spread, spread));
      };
      TestMotion motion;
      for (int list = 0; list < 2; ++list) {
        for (int mb = 0; mb < 3; ++mb) {
          for (ReferenceId& id : motion.info[mb].refId[list]) id = reference();
          const MotionVector base = {component(), component()};
          for (MotionVector& vector : motion.vectors[list][mb]) {
            vector = random.OneIn(3) ? MotionVector{component(), component()} : base;
          }
        }
      }
      const int lists = random.Between(1, 2);
      const int limit = random.OneIn(2) ? 4 : 2;
      const auto edgesOf = [&](const LoopFilterKernels& kernels) {
        return kernels.motionEdges[lists - 1](motion.Field(), 0, 1, 2, limit);
      };
      ASSERT_EQ(edgesOf(simd), edgesOf(plain)) << "round " << round;
    }
  }
}

}  // namespace
}  // namespace quobrin::test
