/*
 * Keeps the decoded marks of a frame and replaces the macroblocks whose mark is still 0. The marks
 * must be reset for each frame before any are set, as Row depends on the column count stored
 * there.
 */
#include "mpeg2/macroblock_map.h"

#include <algorithm>
#include <cstring>

#include "common/concealment.h"

namespace quobrin::mpeg2 {
namespace {

// The progressive flags may differ, as both kinds store the same number of rows: 4 for a height of
// 48.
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
  // With an odd count of rows the last write falls in the padding row, which storedMbRows has made
  // room for.
  for (int row = 0; row < rows_; row += 2) std::fill_n(Row(row + 1), columns_, kDecoded);
}

void MacroblockMap::Mpeg2ConcealPicture(const Mpeg2Picture& picture, const Mpeg2Picture* newest) {
  if (!std::memchr(Row(0), 0, rows_ * columns_)) return;
  const Planes* const source = newest && SameSize(picture.geometry(), newest->geometry()) ? &newest->planes() : nullptr;

  // A macroblock of a field spreads over two rows of the frame, both of which are then replaced.
  const int otherField = picture.description.coding.structure == Structure::kFrame ? 0 : 1;
  const int width = picture.geometry().mbWidth();
  for (int row = 0; row < rows_; ++row) {
    for (int column = 0; column < columns_; ++column) {
      // The exclusive or pairs rows 0 and 1, 2 and 3, and so on, so a gap in either field replaces
      // both.
      if (!Row(row)[column] || !Row(row ^ otherField)[column]) {
        Conceal420(picture.planes(), source, column * width, row * kMbSize, width, kMbSize);
      }
    }
  }
}

}  // namespace quobrin::mpeg2
