/*
 * Checks the VP6 kernels in two ways: the plain inverse transform against a worked example, and
 * each SIMD level against the plain kernels. For the second, RunKernels derives its whole input
 * from a seed, so two runs with one seed must return the same bytes whichever kernels did the
 * work.
 */
#include "vp6/dsp/kernels.h"

#include <gtest/gtest.h>

#include "support/kernels.h"
#include "vp6/tables.h"

namespace quobrin::test {
namespace {

using namespace vp6;

TEST(Vp6Kernels, TheTransformGivesTheWorkedExampleAndClearsItsInput) {
  constexpr int16_t kCoefficients[64] = {
      -376, 564, -188, 0,   0,   0, 0,   92,   //
      -752, 280, 0,    -96, 0,   0, 0,   0,    //
      188,  0,   0,    0,   140, 0, 0,   0,    //
      0,    0,   0,    -92, 0,   0, 0,   0,    //
      0,    0,   0,    0,   0,   0, 0,   0,    //
      376,  0,   0,    0,   0,   0, -44, 0,    //
      0,    0,   0,    0,   0,   0, 0,   0,    //
      0,    0,   0,    0,   0,   0, 0,   188,  //
  };
  constexpr int kTransformed[64] = {
      3,   -2,  7,   -6,  -22, -71, -68, -64,  //
      -22, -26, -26, -31, -56, -73, -95, -92,  //
      -2,  -10, 3,   -33, -17, -54, -51, -79,  //
      2,   20,  2,   3,   -21, -13, -35, -54,  //
      -17, -17, 11,  -35, -16, -43, -36, -62,  //
      2,   15,  12,  15,  -4,  0,   -17, -21,  //
      44,  34,  44,  36,  57,  23,  30,  14,   //
      35,  12,  13,  26,  38,  23,  6,   1,    //
  };
  TransposedBlock block;
  // The block stores its coefficients in another order than the table above, so each goes through
  // IndexOf.
  for (int i = 0; i < 64; ++i) block.values[TransposedBlock::IndexOf(i)] = kCoefficients[i];
  uint8_t samples[64];
  Vp6Kernels(SimdLevel::kNone).idctPut(samples, 8, block);
  for (int i = 0; i < 64; ++i) {
    // idctPut adds 128 to the result. The sums here run from 33 to 185, so clamping plays no part.
    EXPECT_EQ(samples[i], 128 + kTransformed[i]) << i;
    EXPECT_EQ(block.values[i], 0) << i;
  }
}

// Runs every kernel once on input made from `seed`, and returns all that they wrote.
Bytes RunKernels(const Vp6Kernels& kernels, uint32_t seed) {
  constexpr int kStride = 40;
  Random random(seed);
  const Bytes reference = random.Samples(14 * kStride);
  // Starts two rows down and three samples in, so that filters may read above and to the left of
  // the block.
  const uint8_t* const src = &reference[2 * kStride + 3];
  // Five 8x8 blocks side by side fill the stride of 40. The random contents give idctAdd something
  // to add to, and reveal writes that land in the wrong block.
  Bytes out = random.Samples(8 * kStride);

  // A quarter of the seeds, roughly, use nearly the full 16-bit range to provoke overflows.
  const int range = random.OneIn(4) ? INT16_MAX : 400;
  TransposedBlock block{};
  // The block is not reset between the two transforms, so coefficients that the first fails to
  // clear would show in the second.
  for (const auto idct : {kernels.idctPut, kernels.idctAdd}) {
    for (int n = random.Between(1, 20); n > 0; --n) {
      const int index = random.Between(0, 63);
      block.values[index] = static_cast<int16_t>(random.Between(-range, range));
    }
    idct(&out[idct == kernels.idctPut ? 0 : 8], kStride, block);
  }
  kernels.addDc(&out[16], kStride, TransformDc(random.Between(-range, range)));

  // One number holds both offsets: 63 is 7 across and 7 down, 8 is 0 across and 1 down. Starting
  // at 1 leaves out the case without any offset.
  const int eighths = random.Between(1, 63);
  kernels.filterBilinear(&out[24], kStride, src, kStride, eighths % 8, eighths / 8);
  const auto& filters = kVp6FourTapFilters[random.Between(0, 15)];
  // A null pointer stands for no filtering in that direction, so the three rows of taps belong to
  // the quarters 1 to 3.
  const auto taps = [&](int quarter) { return quarter == 0 ? nullptr : filters[quarter - 1]; };
  const int quarters = random.Between(1, 15);
  kernels.filterFourTap(&out[32], kStride, src, kStride, taps(quarters % 4), taps(quarters / 4));

  DeblockedArea area{};
  kernels.fetchDeblocked(area, src, kStride, eighths % 8, eighths / 8, random.Between(2, 14));
  for (int y = 0; y < DeblockedArea::kSize; ++y) out.insert(out.end(), area.Row(y), area.Row(y) + DeblockedArea::kSize);
  return out;
}

TEST(Vp6Dsp, SimdMatchesPlain) {
  for (const SimdLevel level : SimdLevels()) {
    for (uint32_t seed = 0; seed < 2000; ++seed) {
      // The seed in the message is enough to repeat a failure. Without a SIMD level on this
      // processor, nothing is compared.
      ASSERT_EQ(RunKernels(Vp6Kernels(level), seed), RunKernels(Vp6Kernels(SimdLevel::kNone), seed)) << seed;
    }
  }
}

}  // namespace
}  // namespace quobrin::test
