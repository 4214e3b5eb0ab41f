/*
 * Measures the inverse DCT kernels against a floating-point transform, and then against each
 * other. The best kernel has to keep its errors within the accuracy limits of IEEE 1180. The plain
 * kernels are the reference for the rest: the reduced sizes are derived from the plain 8x8 result,
 * and SIMD and DC-only forms must equal the plain full form exactly. The calls go through Apply,
 * which also checks that a kernel leaves its coefficient block zeroed.
 */
#include "common/dsp/idct.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>

#include "support/kernels.h"

namespace quobrin::test {
namespace {

using Matrix = std::array<double, 64>;

// The DCT by its definition, in floating point.
Matrix ExactTransform(Matrix in, bool inverse) {
  // Row i / 8 is the frequency and column i % 8 the sample.
  static const Matrix kBasis = [] {
    Matrix basis;
    for (int i = 0; i < 64; ++i) {
      basis[i] = std::cos((2 * (i % 8) + 1) * (i / 8) * std::numbers::pi / 16) * (i < 8 ? std::sqrt(0.125) : 0.5);
    }
    return basis;
  }();
  // Each pass transforms the rows and stores them as columns, so the second pass handles the other
  // direction and turns the matrix back.
  for (int pass = 0; pass < 2; ++pass) {
    Matrix transposed = {};
    for (int i = 0; i < 64; ++i) {
      const int to = i / 8;
      for (int k = 0; k < 8; ++k) transposed[i] += in[i % 8 * 8 + k] * kBasis[inverse ? 8 * k + to : 8 * to + k];
    }
    in = transposed;
  }
  return in;
}

// Takes the block by value, so the caller can apply the same coefficients again although the
// kernel clears them.
Bytes Apply(Idct::Kernel kernel, CoefficientBlock block, Bytes samples = Bytes(64)) {
  kernel(samples.data(), 8, block);
  EXPECT_TRUE(block == CoefficientBlock{});
  return samples;
}

TEST(Idct, MeetsIeee1180) {
  constexpr int kBlocks = 10000;
  const Idct::Kernel add = BestKernels<IdctKernels>().Get(IdctOutput::kAdd, 8, 8).full;
  for (const auto& [low, high] : {std::pair{-256, 255}, {-255, 256}, {-5, 5}, {-300, 300}}) {
    Random random;
    Matrix errors = {};
    Matrix squares = {};
    for (int round = 0; round < kBlocks; ++round) {
      Matrix values;
      for (double& value : values) value = random.Between(low, high);
      values = ExactTransform(values, false);
      CoefficientBlock block;
      // The rounded coefficients go into both, so the exact inverse starts from the same integers
      // as the kernel.
      for (int i = 0; i < 64; ++i) values[i] = block[i] = std::clamp<int>(std::lround(values[i]), -2048, 2047);
      values = ExactTransform(values, true);

      // Adding to black shows the positive results, and adding to white the negative ones.
      const Bytes positive = Apply(add, block);
      const Bytes negative = Apply(add, block, Bytes(64, 255));
      for (int i = 0; i < 64; ++i) {
        // A result of -20 gives 0 and 235, and 0 + 235 - 255 = -20; a result of 20 gives 20 and
        // 255, hence 20. Each sum saturates at -255 and 255, so the exact value is clamped
        // likewise.
        const int error = positive[i] + negative[i] - 255 - std::clamp<int>(std::lround(values[i]), -255, 255);
        ASSERT_LE(std::abs(error), 1);
        errors[i] += error;
        squares[i] += error * error;
      }
    }
    // First the mean square error and the bias of each position, then both over all positions. The
    // bias keeps its sign, so errors in opposite directions cancel.
    for (int i = 0; i < 64; ++i) {
      EXPECT_LE(squares[i] / kBlocks, 0.06);
      EXPECT_LE(std::abs(errors[i]) / kBlocks, 0.015);
    }
    EXPECT_LE(std::accumulate(squares.begin(), squares.end(), 0.0) / (64 * kBlocks), 0.02);
    EXPECT_LE(std::abs(std::accumulate(errors.begin(), errors.end(), 0.0)) / (64 * kBlocks), 0.0015);
  }
  // A block of zeros must leave the samples as they were.
  EXPECT_EQ(Apply(add, {}), Bytes(64));
}

TEST(Idct, ReducedSizesKeepTheEvenSamplesOfTheLowFrequencies) {
  const IdctKernels plain(SimdLevel::kNone);
  Random random;
  for (const auto& [width, height] : {std::pair{8, 4}, {4, 8}, {4, 4}}) {
    CoefficientBlock block;
    for (int16_t& coefficient : block) coefficient = random.Between(-60, 60);
    // The DC gain is 1/8, so this centres the samples on 128, away from clamping at 0 and 255.
    block[0] = 1024;
    CoefficientBlock lowFrequencies = {};
    // The reduced kernel itself gets the full block: it must ignore the coefficients outside width
    // x height, yet clear them too.
    for (int y = 0; y < height; ++y) std::copy_n(&block[8 * y], width, &lowFrequencies[8 * y]);

    const Bytes whole = Apply(plain.Get(IdctOutput::kPut, 8, 8).full, lowFrequencies);
    Bytes expected(64);
    for (int y = 0; y < height; ++y) {
      // With a width of 4, x = 3 comes from column 6; with a height of 8, each row is kept. The
      // rest of the 8x8 area must stay zero.
      for (int x = 0; x < width; ++x) expected[8 * y + x] = whole[8 * (y * 8 / height) + x * 8 / width];
    }
    EXPECT_EQ(Apply(plain.Get(IdctOutput::kPut, width, height).full, block), expected);
  }
}

TEST(Idct, SimdAndDcFormsMatchPlain) {
  const IdctKernels plain(SimdLevel::kNone);
  Random random;
  for (const SimdLevel level : SimdLevels()) {
    const IdctKernels simd(level);
    for (int round = 0; round < 3000; ++round) {
      const auto output = static_cast<IdctOutput>(random.Between(0, 1));
      const int width = 4 << random.Between(0, 1);
      const int height = 4 << random.Between(0, 1);
      const Idct expected = plain.Get(output, width, height);
      const Idct actual = simd.Get(output, width, height);
      ASSERT_NE(actual.full, expected.full);

      const Bytes prediction = random.Samples(64);
      CoefficientBlock block = {};
      // With only the DC set, the short form and the full form must agree.
      block[0] = random.Between(-2048, 2047);
      ASSERT_EQ(Apply(expected.dc, block, prediction), Apply(expected.full, block, prediction));
      ASSERT_EQ(Apply(actual.dc, block, prediction), Apply(expected.full, block, prediction));

      // Limits run from 8 to 32768, so the largest spans all of int16_t. Even coefficients far
      // beyond a valid stream's must give the same samples.
      const int limit = 1 << random.Between(3, 15);
      // Positions may repeat, which gives anything from nearly empty to well-filled blocks.
      for (int count = random.Between(1, 100); count > 0; --count) {
        block[random.Between(0, 63)] = random.Between(-limit, limit - 1);
      }
      ASSERT_EQ(Apply(actual.full, block, prediction), Apply(expected.full, block, prediction));
    }
  }
}

}  // namespace
}  // namespace quobrin::test
