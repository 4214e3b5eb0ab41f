/*
 * Checks the planes' layout, their repeated edges and the aligned memory. Blocks fetched from
 * inside, across or far outside a plane are compared sample by sample with coordinates clamped to
 * the picture, whatever the margin. The other tests cover what a new allocation or a resize keeps
 * and what it zeroes.
 */
#include "common/plane.h"

#include <gtest/gtest.h>

#include <climits>

#include "support/kernels.h"

namespace quobrin::test {
namespace {

// Takes 64-bit coordinates, since a block that starts at INT_MAX runs past the range of int.
int Clamped(const Plane& plane, int64_t x, int64_t y) {
  return *plane.At(static_cast<int>(std::clamp<int64_t>(x, 0, plane.width - 1)),
                   static_cast<int>(std::clamp<int64_t>(y, 0, plane.height - 1)));
}

TEST(Plane, BlocksAnywhereReadAsIfTheEdgesRepeated) {
  Random random;
  for (const int margin : {0, 16, 32, 48}) {
    PlaneBuffer buffer;
    buffer.Allocate420({22, 18, margin});
    for (const Plane& plane : buffer.planes()) {
      for (int y = 0; y < plane.height; ++y) {
        for (int x = 0; x < plane.width; ++x) *plane.At(x, y) = static_cast<uint8_t>(random.Between(0, 255));
      }
      // Extending in two parts, split at row 5, must give the same borders as one call for the
      // whole plane.
      ExtendBorders(plane, 0, 5);
      ExtendBorders(plane, 5, plane.height);
    }

    EdgeBuffer edges;
    for (int round = 0; round < 600; ++round) {
      const Plane& plane = buffer[round % 3];
      // The first round starts at the extremes of int, where adding a size or margin carelessly
      // would overflow.
      const int x = round == 0 ? INT_MIN : random.Between(-70, 80);
      const int y = round == 0 ? INT_MAX : random.Between(-70, 80);
      const int width = random.Between(1, EdgeBuffer::kMaxSize);
      const int height = random.Between(1, EdgeBuffer::kMaxSize);
      const SourceBlock block = edges.Fetch(plane, x, y, width, height);
      for (int64_t i = 0; i < width * height; ++i) {
        ASSERT_EQ(block.data[i / width * block.stride + i % width], Clamped(plane, x + i % width, y + i / width));
      }
    }
  }
}

TEST(Plane, ASizeWithTheSameAreaGetsItsOwnLayout) {
  PlaneBuffer buffer;
  buffer.Allocate420({176, 144, 16});
  FillPlane(buffer[kCb], 7);
  // The same size again keeps the samples. Swapping width and height needs equally many, but must
  // give a new layout, with zeroed contents.
  buffer.Allocate420({176, 144, 16});
  EXPECT_EQ(*buffer[kCb].data, 7);
  buffer.Allocate420({144, 176, 16});
  EXPECT_EQ(buffer[kCb].width, 72);
  EXPECT_EQ(*buffer[kCb].data, 0);
}

TEST(AlignedBuffer, GrowsWithItsContentsAndSurvivesAFailure) {
  AlignedBuffer<int32_t> buffer(3);
  buffer[2] = 5;
  buffer.Resize(100000);
  // This many elements of four bytes exceed what size_t can count in bytes. The resize must throw,
  // not wrap round to a small size, and leave the old contents in place.
  EXPECT_THROW(buffer.Resize(SIZE_MAX / 2), std::bad_alloc);
  EXPECT_EQ(buffer[2], 5);
  EXPECT_EQ(buffer[99999], 0);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer.data()) % kBlockAlignment, 0U);
}

}  // namespace
}  // namespace quobrin::test
