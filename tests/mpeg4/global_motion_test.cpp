/*
 * Checks global motion by decoding an intra picture followed by its warp, and checks the warp
 * kernels directly. Warp builds such a pair from a trajectory, and the tests compare the second
 * picture with a copy, with ordinary motion compensation or with a floating-point model. The
 * remaining tests cover extreme trajectories, the mean vector and the agreement of SIMD kernels
 * with plain ones.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "mpeg4/dsp/warp.h"
#include "mpeg4/global_motion.h"
#include "stream_writer.h"

namespace quobrin::test {
namespace {

using mpeg4::Displacement;

// An intra picture, and its warp by a trajectory as coded.
Pictures Warp(const std::vector<Displacement>& trajectory, VolSyntax vol = {}) {
  vol.sprite = 2;
  vol.warpingPoints = static_cast<int>(trajectory.size());
  // A new generator on each call must give the same intra picture each time, since the translation
  // test compares two separate decodes.
  Random random;
  // The macroblocks are left as not coded, which in an S-VOP with global motion means prediction
  // by the warp without residual.
  VopSyntax vop = UniformVop(VopType::kS, 1);
  vop.trajectory = trajectory;
  return StreamWriter(vol).Vop(RandomVop(VopType::kI, 0, random)).Vop(vop).Decode();
}

TEST(Mpeg4GlobalMotion, NoPointCopiesAndOneTranslatesLikeAVector) {
  const Pictures still = Warp({});
  EXPECT_EQ(still.at(1), still.at(0));

  for (const Displacement shift : {Displacement{3, -2}, {-29, 17}}) {
    Random random;
    VopSyntax vop = UniformVop(VopType::kP, 1, MacroblockSyntax::kInter);
    // The other five macroblocks have a difference of zero and take this vector from their
    // neighbours through median prediction.
    vop.packets[0].macroblocks[0].vectorDifference = {shift.x, shift.y};
    const Pictures expected = StreamWriter().Vop(RandomVop(VopType::kI, 0, random)).Vop(vop).Decode();
    // Accuracy 0 means half samples, the unit of the ordinary vector, so the pictures must match
    // exactly.
    EXPECT_EQ(Warp({shift}, {.warpingAccuracy = 0}), expected);
  }
}

// Against the projective map of the unit square onto the four corners, worked in floating point.
TEST(Mpeg4GlobalMotion, FourPointsGiveThePerspectiveOfTheirCorners) {
  const Pictures pictures = Warp({{3, 2}, {-7, 5}, {4, -6}, {9, 1}});
  // Coded points are in half samples and add up. The top right corner is 48 + (3 - 7) / 2 = 46,
  // and the bottom right one adds all four: 48 + (3 - 7 + 4 + 9) / 2 = 52.5.
  const double x[] = {1.5, 48 - 2, 3.5, 48 + 4.5};
  const double y[] = {1, 3.5, 32 - 2, 32 + 1};
  const double area = (x[1] - x[3]) * (y[2] - y[3]) - (x[2] - x[3]) * (y[1] - y[3]);
  const double skewX = x[0] - x[1] - x[2] + x[3];
  const double skewY = y[0] - y[1] - y[2] + y[3];
  // Both g and h would be zero if the corners formed a parallelogram, and the map would then be
  // affine.
  const double g = (skewX * (y[2] - y[3]) - skewY * (x[2] - x[3])) / area;
  const double h = (skewY * (x[1] - x[3]) - skewX * (y[1] - y[3])) / area;

  const Picture& source = pictures.at(0);
  for (int plane = 0; plane < 3; ++plane) {
    const double step = plane == 0 ? 1 : 2;
    // Chroma sample 0 lies at luma position 0.5, between the two luma samples it covers.
    const double centre = (step - 1) / 2;
    for (int i = 0; i < source.width(plane) * source.height(plane); ++i) {
      const double u = (i % source.width(plane) * step + centre) / 48;
      const double v = (i / source.width(plane) * step + centre) / 32;
      const auto map = [&](const double* c, int size) {
        const double luma = (c[0] + (c[1] * (1 + g) - c[0]) * u + (c[2] * (1 + h) - c[0]) * v) / (g * u + h * v + 1);
        // Positions are rounded to a sixteenth, the default accuracy of VolSyntax, and then held
        // inside the plane, so that floor and ceil below stay valid indices.
        return std::clamp(std::floor((luma - centre) / step * 16 + 0.5) / 16, 0.0, size - 1.0);
      };
      const double atX = map(x, source.width(plane));
      const double atY = map(y, source.height(plane));
      const auto alongRow = [&](double row) {
        return std::lerp(source.At(plane, std::floor(atX), row), source.At(plane, std::ceil(atX), row),
                         std::fmod(atX, 1));
      };
      ASSERT_NEAR(pictures.at(1).samples[plane][i],
                  std::lerp(alongRow(std::floor(atY)), alongRow(std::ceil(atY)), std::fmod(atY, 1)), 0.5)
          << plane << " " << i;
    }
  }
}

TEST(Mpeg4GlobalMotion, ExtremeAndDegenerateTrajectoriesAreSafe) {
  Random random;
  for (int round = 0; round < 60; ++round) {
    std::vector<Displacement> trajectory(random.Between(1, 4));
    for (Displacement& point : trajectory) point = {16383 * random.Between(-1, 1), 16383 * random.Between(-1, 1)};
    EXPECT_EQ(Warp(trajectory, {.width = round % 2 ? 1 : 48, .warpingAccuracy = round % 4}).size(), 2U);
  }
  // The right corners move by -96 / 2 = -48 and the lower ones by -64 / 2 = -32, so all meet at
  // the origin and the area is zero.
  EXPECT_EQ(Warp({{0, 0}, {-96, 0}, {0, -64}, {0, 0}}).size(), 2U);  // All corners in one point.
}

TEST(Mpeg4GlobalMotion, TheMeanVectorIsClampedToTheRangeOfTheFCode) {
  for (const bool quarterSample : {false, true}) {
    const mpeg4::GlobalMotion motion({.width = 48, .height = 32, .warpingPoints = 1, .quarterSample = quarterSample},
                                     {.trajectory = {{{12, -100}}}});
    // The 12 half samples are 24 quarter samples. With an f_code of 1 the lower limit is -32 in
    // either unit, which -100 exceeds.
    EXPECT_EQ(motion.MeanVector({4, 1, 1}, 1), mpeg4::MotionVector(quarterSample ? 24 : 12, -32));
  }
}

TEST(Mpeg4GlobalMotion, SimdMatchesPlain) {
  const mpeg4::WarpKernels plain(SimdLevel::kNone);
  Random random;
  const auto ramp = [&] {
    // A step is a 32nd of a sample. Seven steps across and seven down take the fraction no lower
    // than 14 - 14 = 0 and no higher than 17 + 14 = 31 of them, so it stays below one.
    constexpr int kStep = (1 << mpeg4::FractionRamp::kBits) / 32;
    return mpeg4::FractionRamp{random.Between(14 * kStep, 17 * kStep), random.Between(-kStep, kStep),
                               random.Between(-kStep, kStep)};
  };
  for (const SimdLevel level : SimdLevels()) {
    const mpeg4::WarpKernels simd(level);
    // Without a kernel of its own, a level would be compared with itself.
    ASSERT_NE(simd.warp8x8, plain.warp8x8);
    for (int round = 0; round < 500; ++round) {
      const Bytes source = random.Samples(9 * 9);
      const mpeg4::FractionRamp x = ramp();
      const mpeg4::FractionRamp y = ramp();
      // Clears up to three low bits: a shift of 3 gives -8.
      const int mask = -1 << random.Between(0, 3);
      const int rounding = random.Between(64, 128);
      // Rows are 9 bytes apart but 8 wide, so a write into the ninth column shows up as a
      // difference.
      Bytes expected(8 * 9);
      Bytes actual = expected;
      plain.warp8x8(expected.data(), source.data(), 9, x, y, mask, rounding);
      simd.warp8x8(actual.data(), source.data(), 9, x, y, mask, rounding);
      ASSERT_EQ(actual, expected);
    }
  }
}

}  // namespace
}  // namespace quobrin::test
