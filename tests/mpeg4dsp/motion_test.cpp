/*
 * Checks how motion vectors are predicted and how macroblocks are built from them. Fixed tables
 * cover the median prediction and the rounding of chroma vectors. The MacroblockWriter is then
 * tested on random pictures: whole-sample vectors must copy samples from clamped positions, and
 * fractional vectors at reduced sizes must match the plain model in namespace reduced. That model
 * composes functions from position to sample, the horizontal filter over the source and the
 * vertical filter over that. Both tests pad the borders of the reference before any prediction,
 * because vectors reach outside the picture.
 */
#include <gtest/gtest.h>

#include <functional>

#include "mpeg4dsp/macroblock_writer.h"
#include "support/kernels.h"

namespace quobrin::mpeg4dsp {
namespace {

// Macroblock 4 is the middle of the second row, with 3 to its left, 1 above and 2 above right.
// With all three, the median is taken per axis: of 1, 3 and 2, and of 4, -2 and 7, giving {2, 4}.
// A single missing candidate counts as zero, a lone candidate is taken as it is, and with none the
// prediction is zero.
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
  // The sum of four half-sample luma vectors counts sixteenths of a chroma sample. Sums 0 to 2 go
  // to the whole sample, 3 to 13 to the half, and 14 to 18 to the next whole one, which is 2 in
  // half samples.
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
    // Vectors stay in units of the full-size picture, so on a halved axis they double to move the
    // same dx samples. With quarter samples and half width, dx = 3 becomes 3 * 8 = 24.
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
        // Each field is taken from the opposite one, hence y ^ 1, and a field row spans two frame
        // rows: for y = 20 and dy = 3 the source row is 21 + 6 = 27.
        const int sourceRow = std::clamp(swappedFields ? (y ^ 1) + 2 * dy : y + dy, 0, plane.height - 1);
        for (int x = plane.width / 2; x < plane.width; ++x) {
          ASSERT_EQ(*picture[component].At(x, y), *plane.At(std::clamp(x + dx, 0, plane.width - 1), sourceRow))
              << round;
        }
      }
    }
  }
}

// The interpolation of reduced sizes, written out plainly. A half-sample vector lands on a quarter of a halved axis,
// and a quarter-sample one on an eighth. Luma of half-sample pictures at half width takes ISO/IEC 14496-2's eight taps
// with mirrored ends along each side of eight samples or more, and everything else two taps in eighths.
using test::Bytes;

namespace reduced {

using Samples = std::function<int(int x, int y)>;

enum class Taps { kEight, kTwo };

// Output `i` of a run of `length` + 1 samples, at `eighths` 2, 4 or 6 past it.
int EightTaps(const std::function<int(int)>& run, int length, int i, int eighths, int roundingControl) {
  // Mirrors positions at the ends of the run, repeating the end sample: -1 reads 0, -2 reads 1,
  // and for a length of 8, position 9 reads 8.
  const auto at = [&](int k) { return run(k < 0 ? -1 - k : k > length ? 2 * length + 1 - k : k); };
  const int sum =
      20 * (at(i) + at(i + 1)) - 6 * (at(i - 1) + at(i + 2)) + 3 * (at(i - 2) + at(i + 3)) - (at(i - 3) + at(i + 4));
  const int half = std::clamp((sum + 16 - roundingControl) >> 5, 0, 255);
  if (eighths == 4) return half;
  return (half + (eighths == 2 ? at(i) : at(i + 1)) + 1 - roundingControl) >> 1;
}

// Adds 7 before the shift to round up, or nothing to round down: 10 and 20 at 2 eighths give 107
// >> 3 = 13, or 100 >> 3 = 12 under rounding control.
int TwoTaps(int first, int second, int eighths, int roundingControl) {
  return ((8 - eighths) * first + eighths * second + (roundingControl == 1 ? 0 : 7)) >> 3;
}

Samples Horizontal(Samples source, Taps taps, int width, int eighths, int roundingControl) {
  // A whole-sample axis must skip the filter: EightTaps has no case for 0 and would average
  // towards the next sample.
  if (eighths == 0) return source;
  return [=](int x, int y) {
    if (taps == Taps::kTwo) return TwoTaps(source(x, y), source(x + 1, y), eighths, roundingControl);
    return EightTaps([&](int k) { return source(k, y); }, width, x, eighths, roundingControl);
  };
}

Samples Vertical(Samples source, Taps taps, int height, int eighths, int roundingControl) {
  if (eighths == 0) return source;
  return [=](int x, int y) {
    if (taps == Taps::kTwo) return TwoTaps(source(x, y), source(x, y + 1), eighths, roundingControl);
    return EightTaps([&](int k) { return source(x, k); }, height, y, eighths, roundingControl);
  };
}

// Floor division, as vectors to the left and above must round.
int Whole(int eighths) { return eighths >= 0 ? eighths / 8 : -((7 - eighths) / 8); }

struct Block {
  Component component;
  int x;  // Of the destination, in samples of the reduced plane.
  int y;
  int width;
  int height;
  int rowStep;  // 2 for a field.
  int sourceField;
  MotionVector vector;
  bool eightTaps;  // Whether luma filtering applies.
};

// Predicts `block` into `expected`, a copy of the picture's plane with stride `stride`.
void Predict(const Block& block, const Plane& reference, Scale scale, int unitsPerSample, int roundingControl,
             Blend blend, uint8_t* expected, ptrdiff_t stride) {
  // Turns the vector into eighths of a reduced sample; the division is exact for the units in use.
  // A half-sample vector of -3 on a halved axis gives -24 / 4 = -6, which splits into Whole = -1
  // and -6 & 7 = 2, that is -1 + 2/8.
  const int eighthsX = block.vector.x * 8 / (unitsPerSample << scale.x);
  const int eighthsY = block.vector.y * 8 / (unitsPerSample << scale.y);
  const int left = block.x + Whole(eighthsX);
  // For a field, the destination row first drops to the even row of its pair, then moves to the
  // source field and by two rows for each row of the vector: 17 becomes 16, and source field 0
  // with 3 whole rows gives 22. With a row step of 1 it is just y plus the vector.
  const int top = block.y / block.rowStep * block.rowStep + block.sourceField + Whole(eighthsY) * block.rowStep;
  const Samples source = [&](int x, int y) { return *reference.At(left + x, top + y * block.rowStep); };
  // The two sides are judged apart. At half width, one of four luma blocks is 4 x 8 and so takes
  // two taps across and eight down.
  const Taps tapsX = block.eightTaps && block.width >= 8 ? Taps::kEight : Taps::kTwo;
  const Taps tapsY = block.eightTaps && block.height >= 8 ? Taps::kEight : Taps::kTwo;
  // The horizontal pass comes first, and its output is rounded to samples.
  const Samples predicted = Vertical(Horizontal(source, tapsX, block.width, eighthsX & 7, roundingControl), tapsY,
                                     block.height, eighthsY & 7, roundingControl);
  for (int y = 0; y < block.height; ++y) {
    for (int x = 0; x < block.width; ++x) {
      uint8_t& sample = expected[(block.y + y * block.rowStep) * stride + block.x + x];
      const int value = predicted(x, y);
      ASSERT_GE(value, 0);
      ASSERT_LE(value, 255);
      sample = static_cast<uint8_t>(blend == Blend::kPut ? value : (sample + value + 1) >> 1);
    }
  }
}

}  // namespace reduced

TEST(MacroblockWriter, InterpolatesFractionalVectorsAtReducedSizes) {
  constexpr int kMbColumns = 3;
  constexpr int kSize = 16 * kMbColumns;
  test::Random random;
  for (int round = 0; round < 2000; ++round) {
    const Scale scale = Scale::Of(random.Between(kScaleHalfHeight, kScaleHalfBoth));
    const bool quarterSample = random.OneIn(3);
    // The H.263 decoder predicts chroma like a luma block of four vectors.
    const bool chromaLikeLuma = !quarterSample && random.OneIn(2);
    Mpeg4FamilyDspSlots slots = FillMpeg4FamilyDspSlots(scale, quarterSample);
    if (chromaLikeLuma) slots.predictChroma = slots.predictBlock;
    const int roundingControl = random.Between(0, 1);
    const auto blend = static_cast<Blend>(random.Between(0, 1));

    PlaneBuffer reference;
    PlaneBuffer picture;
    reference.Allocate420(LumaPlaneSize(kMbColumns, kMbColumns, scale));
    picture.Allocate420(LumaPlaneSize(kMbColumns, kMbColumns, scale));
    for (const Plane& plane : reference.planes()) CopyPlane(plane, random.Samples(kSize * kSize).data(), kSize);
    for (int row = 0; row < kMbColumns; ++row) PadFrameBorders(reference.planes(), row, slots.mbHeight);
    // The model starts from the picture's own random samples, so averaging sees the same input on
    // both sides and the final comparison of entire planes also covers what lies around the
    // macroblock.
    std::array<Bytes, kComponentCount> expected;
    for (const Component component : {kY, kCb, kCr}) {
      const Plane& plane = picture[component];
      expected[component] = random.Samples(plane.width * plane.height);
      CopyPlane(plane, expected[component].data(), plane.width);
    }

    // Small enough that no block leaves the reference's margins, where positions are clamped.
    const int lumaUnits = quarterSample ? 4 : 2;
    // The range is in full-size samples. Fields get smaller ranges below, since each of their rows
    // counts as two rows of the frame.
    const auto vector = [&](int units, int range) {
      return MotionVector(random.Between(-range * units, range * units), random.Between(-range * units, range * units));
    };
    const int mbX = slots.mbWidth;
    const int mbY = slots.mbHeight;
    const bool lumaEightTaps = scale.x && !quarterSample;
    std::vector<reduced::Block> blocks;
    MacroblockWriter writer(slots, picture.planes(), roundingControl);
    writer.MoveTo(1, 1);
    // Fields are predicted at full height alone, so the third kind is drawn just for half width.
    const int kind = random.Between(0, scale.y ? 1 : 2);
    if (kind == 2) {
      for (int field = 0; field < 2; ++field) {
        const int sourceField = random.Between(0, 1);
        const MotionVector luma = vector(lumaUnits, 6);
        const MotionVector chroma = vector(2, 3);
        writer.PredictField(field, reference.planes(), sourceField, luma, chroma, blend);
        blocks.push_back({kY, mbX, mbY + field, mbX, mbY / 2, 2, sourceField, luma, lumaEightTaps});
        for (const Component component : {kCb, kCr}) {
          blocks.push_back({component, mbX / 2, mbY / 2 + field, mbX / 2, mbY / 4, 2, sourceField, chroma, false});
        }
      }
    } else {
      const MotionVector chroma = vector(2, 8);
      BlockVectors luma;
      for (MotionVector& v : luma) v = vector(lumaUnits, 20);
      if (kind == 0) {
        luma.fill(luma[0]);
        writer.Predict(reference.planes(), luma[0], chroma, blend);
        blocks.push_back({kY, mbX, mbY, mbX, mbY, 1, 0, luma[0], lumaEightTaps});
      } else {
        writer.PredictFour(reference.planes(), luma, chroma, blend);
        for (int block = 0; block < 4; ++block) {
          blocks.push_back({kY, mbX + (block & 1) * mbX / 2, mbY + (block >> 1) * mbY / 2, mbX / 2, mbY / 2, 1, 0,
                            luma[block], lumaEightTaps});
        }
      }
      for (const Component component : {kCb, kCr}) {
        blocks.push_back({component, mbX / 2, mbY / 2, mbX / 2, mbY / 2, 1, 0, chroma, chromaLikeLuma && scale.x});
      }
    }

    for (const reduced::Block& block : blocks) {
      // Chroma vectors count half samples even where luma counts quarters.
      const int units = block.component == kY ? lumaUnits : 2;
      reduced::Predict(block, reference[block.component], scale, units, roundingControl, blend,
                       expected[block.component].data(), picture[block.component].width);
    }
    for (const Component component : {kY, kCb, kCr}) {
      const Plane& plane = picture[component];
      for (int y = 0; y < plane.height; ++y) {
        for (int x = 0; x < plane.width; ++x) {
          ASSERT_EQ(*plane.At(x, y), expected[component][y * plane.width + x])
              << "round " << round << ", plane " << component << ", at " << x << ", " << y;
        }
      }
    }
  }
}

}  // namespace
}  // namespace quobrin::mpeg4dsp
