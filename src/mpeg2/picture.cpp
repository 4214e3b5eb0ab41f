/*
 * Sets the decoded size of a picture, lays out its three planes in one block, and gives the view
 * of them that is shown. Geometry decides everything: equal geometry keeps the block, and
 * VisiblePlanes crops by it.
 */
#include "mpeg2/picture.h"

#include <algorithm>

namespace quobrin::mpeg2 {
namespace {

constexpr uint8_t kBlackLuma = 16;
constexpr uint8_t kNeutralChroma = 128;

// The lowest and rightmost vectors that are let pass read a sample into the third row below a plane.
constexpr int kSlackRows = 4;

}  // namespace

Geometry Geometry::Of(const Headers& headers, DecodeScaleMode mode) {
  Geometry geometry = {headers.sequence->width, headers.sequence->height};
  if (headers.extension) {
    geometry.progressive = headers.extension->progressive;
    geometry.halfWidth = mode == kScaleHalfWidth || mode == kScaleHalfBoth;
    geometry.halfHeight = mode == kScaleHalfHeight || mode == kScaleHalfBoth;
  }
  return geometry;
}

void Mpeg2Picture::AllocPlanes(const Geometry& geometry) {
  if (geometry == geometry_) return;
  // The new geometry is stored only at the end, so that after a failed allocation the next call
  // does not take the block for a fitting one.
  geometry_ = {};  // A failure leaves no block.
  const int width = geometry.mbColumns() * geometry.mbWidth();
  const int height = geometry.storedMbRows() * kMbSize;
  // The slack rows count towards the size but not the plane's height. A 720x576 frame takes 720 *
  // 580 luma bytes before alignment.
  const int lumaSize = AlignUp(width * (height + kSlackRows), kBlockAlignment);
  const int chromaSize = AlignUp(width / 2 * (height / 2 + kSlackRows), kBlockAlignment);
  block_.Reallocate(lumaSize + 2 * chromaSize);

  uint8_t* const chroma = std::fill_n(block_.data(), lumaSize, kBlackLuma);
  std::fill_n(chroma, 2 * chromaSize, kNeutralChroma);
  planes_[kY] = {block_.data(), width, width, height};
  planes_[kCb] = {chroma, width / 2, width / 2, height / 2};
  planes_[kCr] = {chroma + chromaSize, width / 2, width / 2, height / 2};
  geometry_ = geometry;
}

Planes Mpeg2Picture::VisiblePlanes() const {
  Planes visible =
      Cropped420(planes_, geometry_.width >> geometry_.halfWidth, geometry_.height >> geometry_.halfHeight);
  for (Plane& plane : visible) plane.stride <<= geometry_.halfHeight;
  return visible;
}

}  // namespace quobrin::mpeg2
