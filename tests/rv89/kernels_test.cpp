/*
 * Checks the kernels that transform, predict, blend and deblock, and the tables of variable-length
 * codes. Where SIMD forms exist, a test hands a lambda to ExpectSimdToMatchPlain, which runs it
 * with both sets of kernels and compares the entire area afterwards. Such a lambda must draw the
 * same random numbers whichever kernels it is given. Intra prediction is instead compared with
 * itself on prepared neighbours, and the code tables are walked from the first 16-bit word to the
 * last.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "rv89/code_tables.h"
#include "rv89/dsp/inter.h"
#include "rv89/dsp/intra.h"
#include "rv89/dsp/loop_filter.h"
#include "rv89/dsp/transform.h"
#include "support/kernels.h"

namespace quobrin::test {
namespace {

using namespace rv89;

constexpr int kStride = 48;
constexpr int kOrigin = 8 * kStride + 8;
constexpr int kArea = 32 * kStride;

// Calls `run` with the plain kernels and with each SIMD form, on equal samples and equal random numbers.
template <typename Kernels, typename Run>
void ExpectSimdToMatchPlain(int rounds, Run run) {
  const Kernels plain(SimdLevel::kNone);
  for (const SimdLevel level : SimdLevels()) {
    const Kernels simd(level);
    Random random;
    for (int round = 0; round < rounds; ++round) {
      Bytes expected = random.Samples(kArea);
      Bytes actual = expected;
      // The plain run uses up a copy and the SIMD run the original, so both draw the same numbers
      // and each round continues where the last one ended.
      Random same = random;
      run(plain, &expected[kOrigin], same);
      run(simd, &actual[kOrigin], random);
      ASSERT_EQ(actual, expected) << "round " << round;
    }
  }
}

TEST(Rv89Kernels, Transform) {
  ExpectSimdToMatchPlain<TransformKernels>(500, [](const TransformKernels& kernels, uint8_t* dst, Random& random) {
    const int range = (2 << random.Between(2, 14)) - 1;
    CoefficientBlock block;
    for (int16_t& coefficient : block) coefficient = static_cast<int16_t>(random.Between(-range, range));
    // The DC kernel comes first, because transform4x4 leaves the coefficients zero, as checked
    // below, and block[0] would be lost. It writes beside the other block.
    kernels.addDc4x4(dst + 4, kStride, block[0]);
    kernels.transform4x4(dst, kStride, block);
    EXPECT_EQ(block, CoefficientBlock());
  });
}

TEST(Rv89Kernels, Prediction) {
  ExpectSimdToMatchPlain<InterKernels>(1500, [](const InterKernels& kernels, uint8_t* dst, Random& random) {
    const Bytes source = random.Samples(kArea);
    const uint8_t* src = &source[kOrigin];
    const int size = random.Between(0, 1);
    const int position = random.Between(0, 15);
    kernels.luma[random.Between(0, 2)][size][position](dst, kStride, src, kStride);
    const ChromaWeightTable& weights = random.OneIn(2) ? kChromaTpelWeights : kChromaQpelWeights;
    kernels.chroma[size](dst + 16, dst + 28, kStride, src, src + 11, kStride, weights[position]);
  });
}

TEST(Rv89Kernels, Blend) {
  ExpectSimdToMatchPlain<InterKernels>(200, [](const InterKernels& kernels, uint8_t* dst, Random& random) {
    const Bytes backward = random.Samples(16 * 16);
    const int share = random.OneIn(3) ? kBlendOne / 2 : random.Between(1, kBlendOne - 1);
    // The weights add up to kBlendOne or to one less. With a share of kBlendOne - 1, the other
    // weight is thus 1 or 0.
    const BlendWeights weights = {kBlendOne - share - random.Between(0, 1), share};
    kernels.blendLuma(dst, kStride, backward.data(), 16, weights);
    kernels.blendChroma(dst + 20, kStride, backward.data(), 16, weights);
  });
}

// Only an invalid stream asks for a side that is missing. The block then comes out as if that side, and the corner,
// held 128, and never as the block was before. DC prediction leaves such sides out instead.
TEST(Rv89Kernels, IntraPredictionReadsMissingSidesAs128) {
  const auto predict = [](uint8_t* dst, int size, IntraMode mode, NeighbourFlags flags, int block) {
    if (size == 16) return IntraPred16x16(dst, kStride, mode, flags);
    if (size == 8) return IntraPredChroma(dst, kStride, mode, flags);
    IntraPred4x4(dst, kStride, mode, flags, block);
  };
  Random random;
  for (const int size : {16, 8, 4}) {
    for (int mode = kModeVertical; mode <= (size == 4 ? kModeHorizontalDown : kModeHorizontal); ++mode) {
      for (const int block : {0, 3, 12, 5}) {
        for (const NeighbourFlags flags : {kLeftMissing, kTopMissing, kLeftMissing | kTopMissing | kTopRightMissing}) {
          // A 4x4 block inside the macroblock has the sides that it shares with other blocks.
          const NeighbourFlags missing =
              size < 8 ? flags & ((block % 4 == 0 ? kLeftMissing : 0) | (block < 4 ? kTopMissing : 0)) : flags;
          Bytes actual = random.Samples(kArea);
          Bytes expected = actual;
          const int reach = size == 4 ? 8 : size;  // With the samples beyond a 4x4 block's corner.
          // Starts at -1 so that the corner turns 128 as soon as either side is missing.
          for (int i = -1; i < reach; ++i) {
            if (missing & kTopMissing) expected[kOrigin - kStride + i] = 128;
            if (missing & kLeftMissing) expected[kOrigin + i * kStride - 1] = 128;
          }
          // Gives the block itself other contents than it has in the actual buffer, so a predictor
          // that reads the old block fails the comparison.
          for (int y = 0; y < size; ++y) std::fill_n(&expected[kOrigin + y * kStride], size, random.Between(0, 255));
          predict(&actual[kOrigin], size, static_cast<IntraMode>(mode), flags, block);
          // The sides are filled in by now, so they are declared present, and the flag for the top
          // right alone is passed on.
          predict(&expected[kOrigin], size, static_cast<IntraMode>(mode), flags & kTopRightMissing, block);
          for (int y = 0; y < size; ++y) {
            ASSERT_TRUE(std::equal(&actual[kOrigin + y * kStride], &actual[kOrigin + y * kStride + size],
                                   &expected[kOrigin + y * kStride]))
                << size << " mode " << mode << " block " << block << " flags " << flags << " row " << y;
          }
        }
      }
    }
  }
}

TEST(Rv89Kernels, LoopFilters) {
  ExpectSimdToMatchPlain<LoopFilterKernels>(4000, [](const LoopFilterKernels& kernels, uint8_t* dst, Random& random) {
    const auto perSegment = [&](int max) {
      PerSegment values = 0;
      // Packs four values into one word, a byte each, the first drawn on top. Zero gets a chance
      // of its own of one in four.
      for (int i = 0; i < 4; ++i) values = values << 8 | (random.OneIn(4) ? 0 : random.Between(0, max));
      return values;
    };
    const int direction = random.Between(0, 1);
    const EdgeHalves halves = {dst, dst + 12 * kStride + 20};
    const int kind = random.Between(-1, 2);
    if (kind < 0) return kernels.rv8[direction](halves, kStride, perSegment(5));

    EdgeStrength strength = {perSegment(17), perSegment(9), perSegment(9), random.Between(0, 68)};
    const int unit = 1 << random.Between(0, 7);
    // Makes limits that rise in equal steps, for example 8, 16, 24 and 32. The largest, 4 * 128 =
    // 512, fits 16 bits.
    for (int k = 0; k < 4; ++k) strength.alphaLimits[k] = static_cast<int16_t>(unit * (k + 1));
    kernels.rv9[direction][kind](halves, kStride, strength);
  });
}

// How many different values the 16-bit words begin with. Each must be the only one of its code.
size_t CountValues(const Vlc& vlc) {
  std::set<int> values;
  for (uint32_t word = 0; word < 0x10000;) {
    const uint8_t bytes[] = {static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word)};
    BitReader bits(bytes);
    if (!values.insert(vlc.Read(bits)).second || bits.Position() == 0 || bits.Overrun()) return 0;
    // A code of n bits begins 2^(16 - n) of the words, so the walk jumps to the next code: by
    // 0x2000 after three bits. A repeated value, an empty code or a read past the two bytes has
    // already returned 0, which also keeps the loop from standing still.
    word += 0x10000 >> bits.Position();
  }
  return values.size();
}

TEST(Rv89CodeTables, EverySetExpandsToCompleteCodes) {
  for (int qp = 0; qp <= kMaxCodingQp; qp += 2) {
    SCOPED_TRACE(qp);
    const IntraCodeSet& intra = IntraCodesFor(qp);
    const CodeSet& inter = InterCodesFor(qp);
    for (const CbpCodes& codes : {intra.cbp, intra.separateDcCbp, inter.cbp}) {
      EXPECT_EQ(CountValues(codes.pattern), 1296U);
      for (const Vlc& subPatterns : codes.subPatterns) EXPECT_EQ(CountValues(subPatterns), 15U);
    }
    for (const BlockCodes& codes :
         {intra.luma, intra.chroma, intra.separateDcLuma, intra.dcBlock, inter.luma, inter.chroma}) {
      // A lower bound, so tables with more values pass as well; a table with a broken code still
      // fails, because its count is 0.
      EXPECT_GE(CountValues(codes.first), 863U);
      EXPECT_EQ(CountValues(codes.second), 107U);
      EXPECT_EQ(CountValues(codes.third), 107U);
      EXPECT_EQ(CountValues(codes.escape), 32U);
    }
  }
}

}  // namespace
}  // namespace quobrin::test
