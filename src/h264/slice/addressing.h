// Moves through the macroblocks of a slice, and finds their neighbours (clauses 6.4.9 to 6.4.12).
#pragma once

#include <array>
#include <span>

#include "h264/slice/macroblock.h"

namespace quobrin::h264 {

class H264MbAddressing {
 public:
  // `columnEdges` is scratch memory: two per macroblock column.
  H264MbAddressing(const PictureLayout& layout, uint32_t slice, std::span<MbEdge> columnEdges)
      : grid_(layout.grid),
        unavailable_(grid_.info() + MbGrid::kUnavailableIndex),
        stride_(grid_.stride()),
        bandStride_(stride_ * layout.rowsPerBand()),
        secondList_(grid_.motion(1) ? 1 : 0),
        slice_(slice),
        columnEdges_(columnEdges.data()) {}

  // Starts a macroblock outside MBAFF frames. Its edges are those that its neighbours have left behind.
  QUOBRIN_ALWAYS_INLINE void StartMacroblock(Macroblock& mb, MbPosition at, bool field) {
    Claim(mb, at, field);
    const H264MbInfo* const above = mb.info - bandStride_;
    Neighbours& neighbours = mb.neighbours;
    neighbours.left.fill(InSlice(mb.info - 1));
    neighbours.top = InSlice(above);
    neighbours.topRight = InSlice(above + 1);
    neighbours.topLeft = InSlice(above - 1);
    mb.topEdge = &columnEdges_[at.x];
    mb.leftEdge = &rightEdges_[0][0];
    PrefetchAhead(mb.info - grid_.info());
  }

  // The same in MBAFF frames. It may be called again once the pair's field flag is known.
  void StartMacroblockOfPair(Macroblock& mb, MbPosition at, bool field);

  // Copies the neighbours' edges to where StartMacroblockOfPair has pointed. Call it once per macroblock.
  void GatherEdgesOfPair(const Macroblock& mb, ChromaFormat chromaFormat);

  // The top macroblocks of the pairs to the left of, and above, the pair at `at`.
  const H264MbInfo* LeftPair(MbPosition at) const { return InSlice(PairAt(at) - 1); }
  const H264MbInfo* PairAbove(MbPosition at) const { return InSlice(PairAt(at) - bandStride_); }

 private:
  // A row of macroblocks takes more cache than the processor keeps near, and the picture's records were last written
  // pictures ago. So the records of the macroblock two steps on, and those of the one above and right of it, which
  // that one reads, are fetched early.
  QUOBRIN_ALWAYS_INLINE void PrefetchAhead(ptrdiff_t index) const {
    constexpr int kAhead = 2;
    grid_.Prefetch<MbGrid::kForWriting>(index + kAhead);
    grid_.Prefetch<MbGrid::kForReading>(index + kAhead + 1 - bandStride_);
  }

  QUOBRIN_ALWAYS_INLINE void Claim(Macroblock& mb, MbPosition at, bool field) const {
    const int index = grid_.Index(at.x, at.row);
    mb.at = at;
    mb.info = grid_.info() + index;
    mb.motion = {grid_.motion(0) + index, grid_.motion(secondList_) + index};
    *mb.info = kBlankMb;
    mb.info->slice = slice_;
    mb.info->flags = field ? H264MbInfo::kField : 0;
  }

  const H264MbInfo* InSlice(const H264MbInfo* info) const { return info->slice == slice_ ? info : unavailable_; }
  const H264MbInfo* PairAt(MbPosition at) const { return grid_.info() + grid_.Index(at.x, at.row & ~1); }
  // 1 for the bottom macroblock of a pair.
  int PlaceInPair(const H264MbInfo* info) const { return static_cast<int>((info - grid_.info()) / stride_) & 1; }

  void SelectLeft(Neighbours& neighbours, const H264MbInfo* pair, bool bottom, bool field) const;

  MbGrid& grid_;
  const H264MbInfo* unavailable_;
  ptrdiff_t stride_;
  ptrdiff_t bandStride_;
  int secondList_;  // The Baseline engine keeps none, and never touches it.
  uint32_t slice_;
  MbEdge* columnEdges_;
  std::array<std::array<MbEdge, 2>, 2> rightEdges_{};  // By the parity of the column, and the place in the pair.
};

}  // namespace quobrin::h264
