// In-loop deblocking, a macroblock row at a time.
#pragma once

#include <cstdint>

#include "common/memory.h"
#include "wmv/dsp/filter.h"
#include "wmv/geometry.h"

namespace quobrin::wmv {

// A bit per 4x4 cell of a macroblock, four to a row. The low half is luma. The high half is a second square, with Cb in
// its top left quarter and Cr in the bottom right one, so that folding it puts both planes' segments side by side.
using CellMap = uint32_t;

// The top left cell of each block, and all cells of block 0.
inline constexpr int kFirstCell[kBlocks] = {0, 2, 8, 10, 16, 26};
inline constexpr CellMap kBlockCells = 0x33;

// The cells that touch the top or the left edge of an 8x8 block.
inline constexpr CellMap kTopCells = 0x0C030F0F;
inline constexpr CellMap kLeftCells = 0x44115555;

constexpr CellMap CellsOf(int block) { return kBlockCells << kFirstCell[block]; }
constexpr CellMap TopCellsOf(int block) { return CellsOf(block) & kTopCells; }
constexpr CellMap LeftCellsOf(int block) { return CellsOf(block) & kLeftCells; }

// Moves cells by whole rows or columns. Those that leave their plane's square turn up elsewhere, so mask the result.
constexpr CellMap MovedDown(CellMap cells, int rows) { return cells << 4 * rows; }
constexpr CellMap MovedUp(CellMap cells, int rows) { return cells >> 4 * rows; }
constexpr CellMap MovedRight(CellMap cells, int columns) { return cells << columns; }
constexpr CellMap MovedLeft(CellMap cells, int columns) { return cells >> columns; }

// The cells whose top edge and whose left edge is filtered.
struct EdgeMasks {
  CellMap top;
  CellMap left;
};

class LoopFilter {
 public:
  explicit LoopFilter(Geometry largest) : masks_(largest.mbCount()) {}

  // Selects all edges of the 8x8 grid.
  void SelectGrid();

  // By macroblock, in raster order. Edges on the picture's border are ignored.
  EdgeMasks& operator[](int mbIndex) { return masks_[mbIndex]; }

  // Rows go in order, each once the row below it is reconstructed. The result is that of filtering the whole picture's
  // horizontal block edges, then its inner horizontal edges, and then the vertical ones likewise.
  void FilterRow(const FilterKernels::Deblockers& kernels, const Planes& planes, int mbY, int pquant) const;

 private:
  AlignedBuffer<EdgeMasks> masks_;
};

}  // namespace quobrin::wmv
