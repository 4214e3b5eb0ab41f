// The reduced sizes and fast B pictures, which no other decoder reproduces, against their formulas.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "mpeg2/stream_writer.h"

namespace quobrin::test {
namespace {

constexpr int kSize = 64;
constexpr AcLevel kTexture[] = {{1, 40}, {2, -25}, {4, 15}, {6, 20}, {9, -16}, {10, 24}, {14, -16}};

// The same, dequantised with the default matrix. The sum is odd, so mismatch control adds nothing.
constexpr struct {
  // u counts across and v down. Scan position 6 is u 3, v 0, where level 20 becomes 55.
  // Frequencies 3 and 4 lie on either side of the limit that a halved size sets.
  int u, v, value;
} kCoefficients[] = {{1, 0, 80}, {0, 1, -50}, {1, 1, 30}, {3, 0, 55}, {0, 3, -44}, {0, 4, 66}, {4, 0, -52}};

// Each macroblock gets its own value, from 90 to 162. The texture moves a sample by less than 70,
// so nothing reaches 0 or 255, where clipping would part the decoder from the formula.
int LumaOf(int column, int row) { return 90 + 7 * column + 17 * row; }

void WriteTextured(StreamWriter& stream, mpeg2::PictureType type) {
  stream.Header(type);
  for (int row = 0; row < kSize / 16; ++row) {
    stream.Slice(row);
    for (int column = 0; column < kSize / 16; ++column) stream.Intra(LumaOf(column, row), 1, kTexture);
  }
}

Pictures Decode(const StreamWriter& stream, int halfWidth, int halfHeight, bool fastB = false) {
  TestHost host("mpeg2", {}, {.scaleMode = static_cast<DecodeScaleMode>(2 * halfWidth + halfHeight)});
  host.SetDecide([=](FrameClass, const MediaTimestamp&) { return FrameDecision{.level = fastB ? 1U : 0U}; });
  EXPECT_EQ(host.Open(), S_OK);
  return host.Play(std::array{stream.packet()});
}

// The inverse DCT by its definition, of the frequencies below the limits.
double TextureAt(int x, int y, int uLimit, int vLimit) {
  const auto basis = [](int frequency, int at) {
    return frequency == 0 ? std::sqrt(0.125) : std::cos((2 * at + 1) * frequency * std::numbers::pi / 16) / 2;
  };
  double sum = 0;
  for (const auto& [u, v, value] : kCoefficients) {
    if (u < uLimit && v < vLimit) sum += value * basis(u, x % 8) * basis(v, y % 8);
  }
  return sum;
}

void ExpectTexture(const Picture& picture, int halfWidth, int halfHeight, int vLimit) {
  ASSERT_EQ(picture.width(), kSize >> halfWidth);
  ASSERT_EQ(picture.height(), kSize >> halfHeight);
  for (int plane = 0; plane < 3; ++plane) {
    for (int y = 0; y < picture.height(plane) << halfHeight; y += 1 << halfHeight) {
      for (int x = 0; x < picture.width(plane) << halfWidth; x += 1 << halfWidth) {
        const double exact = (plane == 0 ? LumaOf(x / 16, y / 16) : 128) + TextureAt(x, y, 8 >> halfWidth, vLimit);
        // Rounding to a whole sample costs up to 0.5, which leaves 0.1 for the inexactness of the
        // decoder's transform.
        ASSERT_NEAR(picture.At(plane, x >> halfWidth, y >> halfHeight), exact, 0.6) << plane << ": " << x << "," << y;
      }
    }
  }
}

TEST(Mpeg2Reduced, BlocksAreTheEvenSamplesOfTheirLowFrequencies) {
  StreamWriter stream({.width = kSize, .height = kSize});
  for (const auto type : {kI, kP, kB}) WriteTextured(stream, type);
  for (const int halfWidth : {0, 1}) {
    for (const int halfHeight : {0, 1}) {
      SCOPED_TRACE(testing::Message() << "half width " << halfWidth << ", half height " << halfHeight);
      // Pictures come out in display order, so index 1 is the B picture although it was written
      // last.
      const Pictures pictures = Decode(stream, halfWidth, halfHeight);
      ExpectTexture(pictures.at(0), halfWidth, halfHeight, 8);  // References keep their height.
      ExpectTexture(pictures.at(1), halfWidth, halfHeight, 8 >> halfHeight);
    }
  }
}

struct Prediction {
  int vectorX;
  int vectorY;
  int halfWidth;
  bool wholeSamples;

  int At(const Picture& reference, int plane, int x, int y) const {
    const int h = plane == 0 ? vectorX : vectorX / 2;
    const int v = plane == 0 ? vectorY : vectorY / 2;
    const auto at = [&](int right, int down) -> int {
      // The shift rounds down, so the fraction left over is never negative: at half width, h = -7
      // is two samples back plus one quarter step, that is -1.75.
      return reference.At(plane, x + (h >> (1 + halfWidth)) + right, y + (v >> 1) + down);
    };
    if (wholeSamples) return at(0, 0);

    // A half sample becomes a quarter at half width, so odd steps occur only there.
    const int quarter = (halfWidth ? h : 2 * h) & 3;
    const int down = v & 1;
    if (quarter % 2 == 1) {
      // Averages the nearer sample with the rounded midpoint: between 0 and 100 that gives 25 for
      // step 1 and 75 for step 3.
      const auto row = [&](int line) { return (at(quarter / 2, line) + (at(0, line) + at(1, line) + 1) / 2 + 1) / 2; };
      return (row(0) + row(down)) / 2;
    }
    const int right = quarter / 2;
    // Rounds down at each step: 1, 2 above 1, 2 gives 1 here, but 2 by the sum below.
    if (halfWidth && plane != 0 && right && down) return ((at(0, 0) + at(1, 0)) / 2 + (at(0, 1) + at(1, 1)) / 2) / 2;
    // Serves the simpler phases too: with right and down both 0 the sum is 4a + 2, which gives a
    // back, and with one of them set it is the rounded mean of two samples.
    return (at(0, 0) + at(right, 0) + at(0, down) + at(right, down) + 2) / 4;
  }
};

// Checks the second macroblock of the second row. The reference has both its fields.
void ExpectPredicted(const Picture& picture, int halfHeight, const Picture& reference, const Prediction& prediction) {
  for (int plane = 0; plane < 3; ++plane) {
    const int height = plane == 0 ? 16 : 8;
    const int width = height >> prediction.halfWidth;
    for (int y = height; y < 2 * height; y += 1 << halfHeight) {
      for (int x = width; x < 2 * width; ++x) {
        ASSERT_EQ(picture.At(plane, x, y >> halfHeight), prediction.At(reference, plane, x, y))
            << plane << ": " << x << "," << y;
      }
    }
  }
}

void ExpectEveryModePredicts(int x, int y) {
  StreamWriter stream({.width = kSize, .height = kSize});
  WriteTextured(stream, kI);
  for (const auto type : {kP, kB}) stream.Header(type).Slice(1).Inter(0, 0).Inter(x, y);
  for (const int halfWidth : {0, 1}) {
    // Taken at full height, because a half-height output lacks lines that the predictions still
    // read.
    const Picture reference = Decode(stream, halfWidth, 0).at(0);
    for (const int halfHeight : {0, 1}) {
      for (const bool fastB : {false, true}) {
        SCOPED_TRACE(testing::Message() << "vector " << x << "," << y << ", half width " << halfWidth
                                        << ", half height " << halfHeight << ", fast B " << fastB);
        const Pictures pictures = Decode(stream, halfWidth, halfHeight, fastB);
        // The B picture drops the fraction of its vector in either mode. The P picture, at index
        // 2, keeps it even when fast B is on.
        ExpectPredicted(pictures.at(1), halfHeight, reference, {x, y, halfWidth, fastB || halfHeight == 1});
        ExpectPredicted(pictures.at(2), halfHeight, reference, {x, y, halfWidth, false});
      }
    }
  }
}

TEST(Mpeg2Reduced, PredictsEveryPhaseOfPAndBVectors) {
  for (int y = -3; y <= 3; ++y) {
    // Seven half samples each way become three for chroma, which still reaches all four quarter
    // steps at half width. The first vector that fails ends both loops.
    for (int x = -7; x <= 7 && !HasFailure(); ++x) ExpectEveryModePredicts(x, y);
  }
}

}  // namespace
}  // namespace quobrin::test
