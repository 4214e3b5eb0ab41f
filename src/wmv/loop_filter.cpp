#include "wmv/loop_filter.h"

#include <algorithm>

namespace quobrin::wmv {
namespace {

// The four segments of a row or a column of cells.
constexpr unsigned RowSegments(CellMap cells, int row) { return cells >> 4 * row & 15; }
constexpr unsigned ColumnSegments(CellMap cells, int column) {
  // The product gathers bits 0, 4, 8 and 12.
  return (cells >> column & 0x1111) * 0x249 >> 9 & 15;
}

// One macroblock row of luma, or of both chroma planes.
template <bool kLuma>
class RowFilter {
 public:
  RowFilter(const FilterKernels::Deblockers& kernels, const Planes& planes, int mbY, int pquant)
      : kernels_(kernels),
        origin_(planes[kLuma ? kY : kCb].Row(kSize * mbY)),
        stride_(planes[kLuma ? kY : kCb].stride),
        planeGap_(planes[kCr].data - planes[kCb].data),
        mbCols_(planes[kY].width / 16),
        pquant_(pquant) {}

  // The top edge of the row was the bottom edge of the one before. `below` is null for the last row.
  void Filter(const EdgeMasks* masks, const EdgeMasks* below) const {
    FilterHEdgesByMask(masks, below);
    // Separate sweeps, so that no edge has to wait for the samples that the last one stored.
    for (const int firstColumn : {0, 1}) FilterVEdgesByMask(masks, firstColumn);
  }

 private:
  void FilterHEdgesByMask(const EdgeMasks* masks, const EdgeMasks* below) const {
    for (int x = 0; x < mbCols_; ++x) {
      const CellMap cells = OwnCells<kCrBesideCb>(masks[x].top);
      if (below) Horizontal(x, kCells, RowSegments(OwnCells<kCrBesideCb>(below[x].top), 0));
      if (cells == 0) continue;
      if (kLuma) Horizontal(x, 2, RowSegments(cells, 2));
      Horizontal(x, 1, RowSegments(cells, 1));
      if (kLuma) Horizontal(x, 3, RowSegments(cells, 3));
    }
  }

  // The edges between blocks for column 0, and those inside them for column 1.
  void FilterVEdgesByMask(const EdgeMasks* masks, int firstColumn) const {
    for (int x = 0; x < mbCols_; ++x) {
      const CellMap cells = OwnCells<kCrBelowCb>(masks[x].left);
      if (cells == 0) continue;
      if (x + firstColumn > 0) Vertical(x, firstColumn, ColumnSegments(cells, firstColumn));
      if (kLuma) Vertical(x, firstColumn + 2, ColumnSegments(cells, firstColumn + 2));
    }
  }

  static constexpr int kSize = kLuma ? 16 : 8;
  static constexpr int kCells = kSize / 4;

  // For chroma, folds the square so that one kernel call serves both planes: Cr moves up two rows, or left two columns.
  static constexpr int kCrBesideCb = 8;
  static constexpr int kCrBelowCb = 2;
  template <int kDistance>
  static constexpr CellMap OwnCells(CellMap cells) {
    return kLuma ? cells & 0xFFFF : cells >> 16 | cells >> (16 + kDistance);
  }

  void Horizontal(int mbX, int row, unsigned segments) const {
    if (segments == 0) return;
    kernels_.filterHEdge(origin_ + kSize * mbX + 4 * row * stride_, stride_, kLuma ? 8 : planeGap_, pquant_, segments);
  }

  void Vertical(int mbX, int column, unsigned segments) const {
    if (segments == 0) return;
    kernels_.filterVEdge(origin_ + kSize * mbX + 4 * column, stride_, kLuma ? 8 * stride_ : planeGap_, pquant_,
                         segments);
  }

  const FilterKernels::Deblockers kernels_;
  uint8_t* const origin_;
  const ptrdiff_t stride_;
  const ptrdiff_t planeGap_;
  const int mbCols_;
  const int pquant_;
};

}  // namespace

void LoopFilter::SelectGrid() { std::ranges::fill(masks_, EdgeMasks{kTopCells, kLeftCells}); }

void LoopFilter::FilterRow(const FilterKernels::Deblockers& kernels, const Planes& planes, int mbY, int pquant) const {
  const int mbCols = planes[kY].width / 16;
  const EdgeMasks* const masks = &masks_[mbY * mbCols];
  const EdgeMasks* const below = 16 * (mbY + 1) < planes[kY].height ? masks + mbCols : nullptr;
  RowFilter<true>(kernels, planes, mbY, pquant).Filter(masks, below);
  RowFilter<false>(kernels, planes, mbY, pquant).Filter(masks, below);
}

}  // namespace quobrin::wmv
