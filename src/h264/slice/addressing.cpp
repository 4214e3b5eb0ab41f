/*
 * Finds the neighbours of a macroblock in MBAFF frames, where a frame pair can lie next to a field
 * pair. StartMacroblockOfPair claims the record and sets the pointers, with SelectLeft for the
 * left side. GatherEdgesOfPair follows those pointers to copy the edge data, and converts it where
 * the kinds differ, so it must run after the last StartMacroblockOfPair for the macroblock.
 */
#include "h264/slice/addressing.h"

namespace quobrin::h264 {

// Claim blanks the macroblock's record, so a repeated call must come before anything in it has to
// be kept.
void H264MbAddressing::StartMacroblockOfPair(Macroblock& mb, MbPosition at, bool field) {
  Claim(mb, at, field);
  const bool bottom = at.row & 1;
  const H264MbInfo* const pair = PairAt(at);
  const H264MbInfo* const leftPair = InSlice(pair - 1);
  Neighbours& neighbours = mb.neighbours;
  SelectLeft(neighbours, leftPair, bottom, field);

  if (bottom && !field) {
    const bool mixed = neighbours.leftOfOddLines != nullptr;
    neighbours.top = pair;
    // The pair to the right is decoded later.
    neighbours.topRight = unavailable_;
    neighbours.topLeft = mixed ? neighbours.leftOfOddLines : leftPair;
    neighbours.topLeftRow = mixed ? 1 : 3;
  } else {
    // The line above belongs to a pair's bottom macroblock, unless it is the top field's in a field pair.
    const auto above = [&](int column) {
      const H264MbInfo* const other = InSlice(pair - bandStride_ + column);
      const bool takesTop = other == unavailable_ || (field && !bottom && other->Is(H264MbInfo::kField));
      return takesTop ? other : other + stride_;
    };
    neighbours.top = above(0);
    neighbours.topRight = above(1);
    neighbours.topLeft = above(-1);
    neighbours.topLeftRow = 3;
  }
  mb.topEdge = &columnEdges_[2 * at.x + bottom];
  // Neighbouring columns differ in parity, so writing this macroblock's right edge leaves that of
  // the left pair readable.
  mb.leftEdge = &rightEdges_[at.x & 1][bottom];
  mb.listSet = field ? 1 + bottom : 0;
}

void H264MbAddressing::SelectLeft(Neighbours& neighbours, const H264MbInfo* pair, bool bottom, bool field) const {
  using Rows = std::array<uint8_t, 4>;
  neighbours.leftOfOddLines = nullptr;
  if (pair == unavailable_ || pair->Is(H264MbInfo::kField) == field) {
    neighbours.left.fill(bottom && pair != unavailable_ ? pair + stride_ : pair);
    neighbours.leftRow = {0, 1, 2, 3};
  } else if (field) {
    neighbours.left = {pair, pair + stride_};
    // Row 1 of a field macroblock starts 8 lines down the pair, in row 2 of the upper frame
    // macroblock. Row 2 starts 16 lines down, in row 0 of the lower one.
    neighbours.leftRow = {0, 2, 0, 2};
  } else {
    neighbours.left.fill(pair);
    neighbours.leftRow = bottom ? Rows{2, 2, 3, 3} : Rows{0, 0, 1, 1};
    neighbours.leftOfOddLines = pair + stride_;
  }
}

void H264MbAddressing::GatherEdgesOfPair(const Macroblock& mb, ChromaFormat chromaFormat) {
  const Neighbours& neighbours = mb.neighbours;
  // A vertical difference counts in lines of the current macroblock's kind.
  const auto rescale = [&](const H264MbInfo* from, MbEdge& edge, int at) {
    if (from->Is(H264MbInfo::kField) == mb.field()) return;
    for (auto& list : edge.mvd) list[at][1] = static_cast<uint8_t>(mb.field() ? list[at][1] >> 1 : list[at][1] << 1);
  };

  *mb.topEdge = columnEdges_[2 * mb.at.x + PlaceInPair(neighbours.top)];
  // In the bottom macroblock of a field pair the source and the target are the same slot, so a
  // second call would rescale it twice.
  for (int x = 0; x < 4; ++x) rescale(neighbours.top, *mb.topEdge, x);

  MbEdge& edge = *mb.leftEdge;
  const auto& leftEdges = rightEdges_[~mb.at.x & 1];
  edge = leftEdges[PlaceInPair(neighbours.left[0])];
  if (neighbours.left[0]->Is(H264MbInfo::kField) == mb.field()) return;

  const int chromaShift = ChromaRowShift(chromaFormat);
  const int places[2] = {PlaceInPair(neighbours.left[0]), PlaceInPair(neighbours.left[1])};
  for (int y = 0; y < 4; ++y) {
    const MbEdge& source = leftEdges[places[y >> 1]];
    const int row = neighbours.leftRow[y];
    edge.counts[kY][y] = source.counts[kY][row];
    edge.intraModes[y] = source.intraModes[row];
    for (const int list : {0, 1}) edge.mvd[list][y] = source.mvd[list][row];
    rescale(neighbours.LeftOf(y), edge, y);
    // With a shift of 1, luma rows 0 and 2 fill chroma rows 0 and 1, and the odd rows are passed
    // over.
    if (y & chromaShift) continue;
    for (const Component component : {kCb, kCr}) {
      edge.counts[component][y >> chromaShift] = source.counts[component][row >> chromaShift];
    }
  }
}

}  // namespace quobrin::h264
