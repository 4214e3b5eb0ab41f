/*
 * Lays out the three planes of a picture in one block, each with a margin around it, and fills
 * those margins from the picture's edges. The samples come first, then ExtendBorders, which may be
 * called for one band of rows after another. EmulateEdge instead builds a single block that
 * reaches past the edges, and reads only samples inside the plane, so it does not depend on the
 * margins.
 */
#include "common/plane.h"

#include <algorithm>
#include <cstring>

#include "common/arithmetic.h"

namespace quobrin {
namespace {

constexpr int kRowAlignment = 16;

int LeftPadding(PlaneSize size) { return AlignUp(size.margin, kRowAlignment); }

int Stride(PlaneSize size) {
  // The rows of a block would compete for a few cache sets if the stride were a multiple of a large power of two.
  constexpr int kConflictingStride = 512;
  // A width of 448 with margins of 32 comes to 512, which becomes 544.
  const int stride = AlignUp(LeftPadding(size) + size.width + size.margin, 2 * kRowAlignment);
  return stride % kConflictingStride == 0 ? stride + 2 * kRowAlignment : stride;
}

// The leading factor makes the product 64 bits wide, so that Allocate can test the sum before it
// narrows it.
uint64_t Bytes(PlaneSize size) { return uint64_t{1} * Stride(size) * (size.height + 2 * size.margin); }

// A margin known at compile time becomes a few vector stores instead of two calls per row.
template <int kMargin>
void ExtendSides(const Plane& plane, int beginRow, int endRow) {
  const int margin = kMargin > 0 ? kMargin : plane.margin;
  const int width = plane.width;
  const ptrdiff_t stride = plane.stride;
  uint8_t* row = plane.Row(beginRow);
  for (int y = beginRow; y < endRow; ++y, row += stride) {
    std::memset(row - margin, row[0], margin);
    std::memset(row + width, row[width - 1], margin);
  }
}

// Copies the side margins along with the row, which also fills the corners. The source row must
// therefore have been through ExtendSides.
void RepeatRow(const Plane& plane, int sourceRow, int firstRow) {
  for (int y = firstRow; y < firstRow + plane.margin; ++y) {
    std::memcpy(plane.At(-plane.margin, y), plane.At(-plane.margin, sourceRow), plane.width + 2 * plane.margin);
  }
}

}  // namespace

void PlaneBuffer::Allocate420WithOneStride(PlaneSize luma) {
  const PlaneSize chroma = {(luma.width + 1) / 2, (luma.height + 1) / 2, luma.margin / 2};
  // A block of the same sizes is kept with its old samples. Otherwise it is freed first, so that
  // the old and new blocks never exist together.
  if (block_.data() && sizes_ == std::array{luma, chroma}) return;
  *this = PlaneBuffer();

  // Cb and Cr lie side by side, each in one half of a row. For 352 luma samples with a margin of
  // 32, a chroma row takes 224 bytes, so all three planes get a stride of 448.
  const ptrdiff_t stride = 2 * Stride(chroma);
  const ptrdiff_t lumaBytes = stride * (luma.height + 2 * luma.margin);
  block_.Resize(lumaBytes + stride * (chroma.height + 2 * chroma.margin) + 2 * kOverread);
  sizes_ = {luma, chroma};

  const auto planeIn = [stride](uint8_t* area, PlaneSize size) {
    return Plane{area + size.margin * stride + LeftPadding(size), stride, size.width, size.height, size.margin};
  };
  uint8_t* const area = block_.data() + kOverread;
  planes_ = {planeIn(area, luma), planeIn(area + lumaBytes, chroma), planeIn(area + lumaBytes + stride / 2, chroma)};
}

void PlaneBuffer::Allocate(PlaneSize luma, PlaneSize chroma) {
  if (block_.data() && sizes_ == std::array{luma, chroma}) return;
  *this = PlaneBuffer();

  const uint64_t bytes = Bytes(luma) + 2 * Bytes(chroma) + 2 * kOverread;
  if (bytes > PTRDIFF_MAX) throw std::bad_alloc();
  block_.Resize(static_cast<size_t>(bytes));
  sizes_ = {luma, chroma};

  uint8_t* area = block_.data() + kOverread;
  for (const Component component : {kY, kCb, kCr}) {
    const PlaneSize size = component == kY ? luma : chroma;
    const ptrdiff_t stride = Stride(size);
    // Points at the picture's first sample, past the upper margin rows and the left padding.
    planes_[component] = {area + size.margin * stride + LeftPadding(size), stride, size.width, size.height,
                          size.margin};
    area += Bytes(size);
  }
}

void ExtendBorders(const Plane& plane, int beginRow, int endRow) {
  // An empty range at row 0 or at the height would otherwise still repeat an edge row.
  if (beginRow >= endRow) return;
  switch (plane.margin) {
    case 8:
      ExtendSides<8>(plane, beginRow, endRow);
      break;
    case 16:
      ExtendSides<16>(plane, beginRow, endRow);
      break;
    case 32:
      ExtendSides<32>(plane, beginRow, endRow);
      break;
    default:
      ExtendSides<0>(plane, beginRow, endRow);
  }
  if (beginRow == 0) RepeatRow(plane, 0, -plane.margin);
  if (endRow == plane.height) RepeatRow(plane, plane.height - 1, plane.height);
}

void EmulateEdge(uint8_t* dst, ptrdiff_t dstStride, const Plane& plane, int x, int y, int width, int height) {
  // All blocks beyond an edge look alike, so move the block up to the plane first.
  x = std::clamp(x, 1 - width, plane.width - 1);
  y = std::clamp(y, 1 - height, plane.height - 1);
  // A block 9 wide at x = -40 has been moved to -8, so left is 8 and inside is 1. At least one
  // column stays inside, which the fills below need for src[0] and src[inside - 1].
  const int left = std::max(-x, 0);
  const int right = std::max(x + width - plane.width, 0);
  const int inside = width - left - right;

  for (int row = 0; row < height; ++row, dst += dstStride) {
    const uint8_t* src = plane.At(x + left, std::clamp(y + row, 0, plane.height - 1));
    std::memcpy(dst + left, src, inside);
    if (left > 0) std::memset(dst, src[0], left);
    if (right > 0) std::memset(dst + left + inside, src[inside - 1], right);
  }
}

// The margins keep their old contents until ExtendBorders runs.
void CopyPlane(const Plane& dst, const uint8_t* src, ptrdiff_t srcStride) {
  for (int y = 0; y < dst.height; ++y) std::memcpy(dst.Row(y), src + y * srcStride, dst.width);
}

void FillPlane(const Plane& dst, uint8_t value) {
  for (int y = 0; y < dst.height; ++y) std::memset(dst.Row(y), value, dst.width);
}

}  // namespace quobrin
