/*
 * Resamples small synthetic pictures whose results can be worked out by hand: doubling, halving,
 * copying, a general scale and a warp. Each test fills a source Canvas with a pattern, resamples
 * it into a second one and looks at rows of the result. Many of these rows reach into the padding,
 * which must repeat the picture's edge or show the fill.
 */
#include "common/dsp/resample.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/arithmetic.h"
#include "support/kernels.h"

namespace quobrin::test {
namespace {

using testing::Each;
using testing::ElementsAre;

// A picture of any size in planes rounded up to whole macroblocks. `picture` describes the memory
// of `samples`, so it is usable only as long as that is.
struct Canvas {
  Canvas(int width, int height) {
    samples.Allocate420({AlignUp(width, 16), AlignUp(height, 16), 0});
    picture = {samples.planes(), width, height};
  }

  template <typename Pattern>
  Canvas(int width, int height, Pattern pattern) : Canvas(width, height) {
    // The pattern fills only the picture itself, in each plane's own coordinates; the padding is
    // left alone.
    for (const Plane& plane : Cropped420(picture.planes, width, height)) {
      for (int i = 0; i < plane.width * plane.height; ++i) {
        *plane.At(i % plane.width, i / plane.width) = static_cast<uint8_t>(pattern(i % plane.width, i / plane.width));
      }
    }
  }

  Bytes Row(Component component, int y, int count) const {
    return {samples[component].Row(y), samples[component].Row(y) + count};
  }

  PlaneBuffer samples;
  RprPicture picture;
};

TEST(Resample, DoublesAndPads) {
  const Canvas source(2, 2, [](int x, int y) { return 10 * x + 64 * y; });
  const Canvas doubled(4, 4);
  Resample(source.picture, doubled.picture, {}, {}, 0);
  // The new samples lie at -0.25, 0.25, 0.75 and 1.25 in the source, which gives 0, 2.5, 7.5 and
  // 10. Rounding 0 takes halves down. The last two are padding.
  EXPECT_THAT(doubled.Row(kY, 0, 6), ElementsAre(0, 2, 7, 10, 10, 10));
  EXPECT_THAT(doubled.Row(kY, 1, 4), ElementsAre(16, 18, 23, 26));
  EXPECT_THAT(doubled.Row(kY, 15, 5), ElementsAre(64, 66, 71, 74, 74));
  Resample(source.picture, doubled.picture, {}, {}, 1);
  // Three quarters of 64 is 48, and rounding 1 takes 50.5 and 55.5 up to 51 and 56.
  EXPECT_THAT(doubled.Row(kY, 2, 4), ElementsAre(48, 51, 56, 58));
}

TEST(Resample, HalvesWithEitherRounding) {
  const Canvas source(8, 8, [](int x, int y) { return 10 * (x / 2) + 1 + y % 2; });
  const Canvas halved(4, 4);
  for (const int rounding : {0, 1}) {
    Resample(source.picture, halved.picture, {}, {}, rounding);
    // Rows with 1 and 2 average 1.5, which the rounding decides. The chroma result is only 2x2, so
    // row 7 and the third sample are padding.
    EXPECT_THAT(halved.Row(kCr, 7, 3), ElementsAre(1 + rounding, 11 + rounding, 11 + rounding));
  }
}

TEST(Resample, TheSameSizeIsACopy) {
  Random random;
  const Canvas source(44, 36, [&](int, int) { return random.Between(0, 255); });
  const Canvas copy(44, 36);
  Resample(source.picture, copy.picture, {}, {}, 0);
  // Covers all 18 chroma rows, and the odd luma rows up to the last.
  for (int y = 0; y < 18; ++y) {
    EXPECT_EQ(copy.Row(kY, 2 * y + 1, 44), source.Row(kY, 2 * y + 1, 44));
    EXPECT_EQ(copy.Row(kCb, y, 22), source.Row(kCb, y, 22));
  }
}

TEST(Resample, AGeneralScaleKeepsARampCentred) {
  // The ramp peaks at 4 x 47 + 39 = 227, so it fits a byte without wrapping.
  const Canvas source(48, 40, [](int x, int y) { return 4 * x + y; });
  const Canvas scaled(32, 60);
  Resample(source.picture, scaled.picture, {}, {}, 0);
  for (const Component component : {kY, kCr}) {
    // Starts at 1 because row 0 maps to 0.5 x 40 / 60 - 0.5 = -0.17, above the picture, where the
    // ramp no longer holds.
    for (int at = 1; at < 16; ++at) {
      const double x = (at + 0.5) * 48 / 32 - 0.5;
      const double y = (at + 0.5) * 40 / 60 - 0.5;
      EXPECT_NEAR(*scaled.samples[component].At(at, at), 4 * x + y, 0.75) << component << ", " << at;
    }
  }
}

TEST(Resample, AWarpBeyondThePictureShowsTheFill) {
  const Canvas source(20, 20, [](int, int) { return 200; });
  const Canvas warped(20, 20);
  const struct {
    RprFillMode mode;
    int luma, chroma;
  } kCases[] = {{RprFillMode::kColor, 1, 3},
                {RprFillMode::kBlack, 16, 128},
                {RprFillMode::kGrey, 128, 128},
                {RprFillMode::kClip, 200, 200}};
  for (const auto& each : kCases) {
    // The second warp uses the largest int32_t values, which must not wrap round to a place inside
    // the picture.
    for (const RprWarp warp : {RprWarp{-80, -80, 0, 0}, RprWarp{0, 0, INT32_MAX, INT32_MAX}}) {
      Resample(source.picture, warped.picture, warp, {each.mode, {1, 2, 3}}, 0);
      // 32 samples include the padding beyond the 20 of the picture, which must show the fill too.
      EXPECT_THAT(warped.Row(kY, 5, 32), Each(each.luma));
      EXPECT_THAT(warped.Row(kCr, 15, 16), Each(each.chroma));
    }
  }
}

}  // namespace
}  // namespace quobrin::test
