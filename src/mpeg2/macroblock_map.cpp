#include "mpeg2/macroblock_map.h"

#include <algorithm>
#include <cstring>

namespace quobrin::mpeg2 {
namespace {

void CopyMacroblock(const Mpeg2Picture& picture, const Mpeg2Picture& reference, int column, int row) {
  for (const Component component : {kY, kCb, kCr}) {
    const int shift = component == kY ? 0 : 1;
    const int width = picture.geometry().mbWidth() >> shift;
    const int height = kMbSize >> shift;
    const Plane& from = reference.planes()[component];
    const Plane& to = picture.planes()[component];
    CopyPlane({to.At(column * width, row * height), to.stride, width, height}, from.At(column * width, row * height),
              from.stride);
  }
}

bool SameSize(const Geometry& a, const Geometry& b) {
  return a.width == b.width && a.height == b.height && a.halfWidth == b.halfWidth;
}

}  // namespace

void MacroblockMap::Mpeg2ResetMbStatus(const Geometry& geometry) {
  status_.Reallocate(geometry.mbColumns() * geometry.storedMbRows());
  columns_ = geometry.mbColumns();
  rows_ = geometry.mbRows();
  std::fill(status_.begin(), status_.end(), 0);
}

void MacroblockMap::MarkBottomField() {
  for (int row = 0; row < rows_; row += 2) std::fill_n(Row(row + 1), columns_, kDecoded);
}

void MacroblockMap::Mpeg2ConcealPicture(const Mpeg2Picture& picture, const Mpeg2Picture& reference) {
  if (!SameSize(picture.geometry(), reference.geometry()) || !std::memchr(Row(0), 0, rows_ * columns_)) return;

  // A macroblock of a field spreads over two rows of the frame, both of which are then replaced.
  const int otherField = picture.description.coding.structure == Structure::kFrame ? 0 : 1;
  for (int row = 0; row < rows_; ++row) {
    for (int column = 0; column < columns_; ++column) {
      if (!Row(row)[column] || !Row(row ^ otherField)[column]) CopyMacroblock(picture, reference, column, row);
    }
  }
}

}  // namespace quobrin::mpeg2
