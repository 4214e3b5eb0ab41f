#include <gtest/gtest.h>

#include "mpeg4dsp/macroblock_writer.h"
#include "support/kernels.h"

namespace quobrin::mpeg4dsp {
namespace {

TEST(MotionVector, PredictionLeavesOutCandidatesBeyondThePictureAndTheSegment) {
  constexpr int kColumns = 3;
  const MotionVector values[] = {{9, 9}, {3, -2}, {2, 7}, {1, 4}, {5, 6}, {8, 8}};
  std::array<BlockVectors, 6> picture;
  for (int i = 0; i < 6; ++i) picture[i].fill(values[i]);
  const struct {
    int macroblock;
    int segmentStart;
    int block;
    MotionVector expected;
  } kCases[] = {
      {4, 0, 0, {2, 4}},   // All three.
      {4, 4, 0, {0, 0}},   // None.
      {4, 4, 1, {5, 6}},   // Its own block 0.
      {4, 3, 0, {1, 4}},   // Only the left one.
      {4, 2, 0, {1, 4}},   // Left, zero and above right.
      {3, 1, 0, {3, -2}},  // Only above right.
      {5, 0, 0, {2, 6}},   // Left, above and zero.
      {3, 0, 2, {1, 4}},   // Zero and two of its own.
  };
  for (const auto& c : kCases) {
    const Neighbours neighbours = Neighbours::Of(c.macroblock % kColumns, kColumns, c.macroblock - c.segmentStart);
    EXPECT_EQ(PredictVector(&picture[c.macroblock], kColumns, neighbours, c.block), c.expected) << &c - kCases;
  }
}

TEST(MotionVector, ChromaRoundsToHalfSamplesSymmetrically) {
  EXPECT_EQ(ChromaVectorFromOne({5, -3}), MotionVector(3, -1));
  const int kRounded[] = {0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 3};
  for (int sum = 0; sum < 20; ++sum) {
    EXPECT_EQ(ChromaVectorFromFour({MotionVector(sum, -sum)}), MotionVector(kRounded[sum], -kRounded[sum]));
  }
}

// Whole-sample vectors, near and far, must give the reference's samples at clamped frame coordinates.
TEST(MacroblockWriter, PredictsAsIfTheEdgesRepeatedAtEveryScale) {
  test::Random random;
  for (int round = 0; round < 600; ++round) {
    const Scale scale = Scale::Of(random.Between(kScaleFull, kScaleHalfBoth));
    const Mpeg4FamilyDspSlots slots = FillMpeg4FamilyDspSlots(scale, random.OneIn(2));
    PlaneBuffer reference;
    PlaneBuffer picture;
    reference.Allocate420(LumaPlaneSize(2, 2, scale));
    picture.Allocate420(LumaPlaneSize(2, 2, scale));
    for (const Plane& plane : reference.planes()) CopyPlane(plane, random.Samples(32 * 32).data(), 32);
    for (int row = 0; row < 2; ++row) PadFrameBorders(reference.planes(), row, slots.mbHeight);

    const int dx = random.Between(-40, 40);
    const int dy = random.Between(-40, 40);
    const int unit = slots.quarterSample ? 4 : 2;
    const MotionVector luma(dx * (unit << scale.x), dy * (unit << scale.y));
    const MotionVector chroma(dx * (2 << scale.x), dy * (2 << scale.y));
    MacroblockWriter writer(slots, picture.planes(), 0);
    writer.MoveTo(1, 1);
    const bool swappedFields = !scale.y && random.OneIn(2);
    if (swappedFields) {
      for (int field = 0; field < 2; ++field) writer.PredictField(field, reference.planes(), 1 - field, luma, chroma);
    } else if (random.OneIn(2)) {
      writer.PredictFour(reference.planes(), {luma, luma, luma, luma}, chroma);
    } else {
      writer.Predict(reference.planes(), luma, chroma);
    }

    for (const Component component : {kY, kCb, kCr}) {
      const Plane& plane = reference[component];
      for (int y = plane.height / 2; y < plane.height; ++y) {
        const int sourceRow = std::clamp(swappedFields ? (y ^ 1) + 2 * dy : y + dy, 0, plane.height - 1);
        for (int x = plane.width / 2; x < plane.width; ++x) {
          ASSERT_EQ(*picture[component].At(x, y), *plane.At(std::clamp(x + dx, 0, plane.width - 1), sourceRow))
              << round;
        }
      }
    }
  }
}

}  // namespace
}  // namespace quobrin::mpeg4dsp
