// What intra blocks leave for the prediction of the DC and AC coefficients of the blocks right of and below them.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "mpeg4dsp/macroblock_types.h"

namespace quobrin::mpeg4dsp {

// Stands in for the DC of a block that is not available.
inline constexpr int kGreyDc = 1024;

// ISO/IEC 14496-2 table 7-1.
constexpr int DcScaler(int quantiser, int block) {
  if (quantiser <= 4) return 8;
  if (block >= 4) return quantiser <= 24 ? (quantiser + 13) / 2 : quantiser - 6;
  return quantiser <= 8 ? 2 * quantiser : quantiser <= 24 ? quantiser + 8 : 2 * quantiser - 16;
}

struct IntraEdges {
  int16_t& Row(int x) { return levels[x]; }

  // The quantised levels of the first row and column. The row begins with the DC instead, and the first entry of the
  // column is unused.
  std::array<int16_t, 16> levels;
};

// Where a raster position's level goes in IntraEdges. Those of neither edge go to the unused entry.
inline constexpr std::array<uint8_t, 64> kEdgeIndex = [] {
  std::array<uint8_t, 64> indices = {};
  for (int i = 0; i < 64; ++i) indices[i] = i < 8 ? i : i % 8 == 0 ? 8 + i / 8 : 8;
  return indices;
}();

struct IntraRecord {
  std::array<IntraEdges, kBlocksPerMacroblock> blocks;
  int index;  // Of the macroblock that wrote it, so that other macroblocks need not erase it.
  int quantiser;
};

// Finds the intra blocks around those of the current macroblock, for the length of one picture.
class IntraNeighbourhood {
 public:
  // One that is not intra, or lies outside the picture or the segment, has no edges.
  struct Neighbour {
    int DcOr(int fallback) const { return edges ? edges->Row(0) : fallback; }

    IntraEdges* edges;
    int quantiser;
  };

  struct Surroundings {
    Neighbour left;
    Neighbour aboveLeft;
    Neighbour above;
  };

  // `records` is memory for two rows of macroblocks.
  explicit IntraNeighbourhood(std::span<IntraRecord> records)
      : records_(records), columns_(static_cast<int>(records.size() / 2)) {
    for (IntraRecord& record : records_) record.index = -1;
  }

  // Begins an intra macroblock. `segmentStart` is the index of the first one that it may predict from.
  void Enter(Position position, int quantiser, int segmentStart) {
    const auto find = [&](int left, int up) -> IntraRecord* {
      const int index = position.index - left - up * columns_;
      if (position.column < left || index < segmentStart) return nullptr;
      IntraRecord& record = RecordAt(position.column - left, position.row - up);
      return record.index == index ? &record : nullptr;
    };
    IntraRecord& here = RecordAt(position.column, position.row);
    here.index = position.index;
    here.quantiser = quantiser;
    places_ = {&here, find(1, 0), find(1, 1), find(0, 1)};
  }

  // The block's own edges, zeroed for it to fill.
  IntraEdges& StartBlock(int block) { return places_[kHere]->blocks[block] = {}; }

  Surroundings Around(int block) const {
    const auto& [left, aboveLeft, above] = kNeighbours[block];
    return {At(left), At(aboveLeft), At(above)};
  }

 private:
  enum Place : uint8_t { kHere, kLeft, kAboveLeft, kAbove, kPlaceCount };

  struct BlockPlace {
    Place macroblock;
    uint8_t block;
  };

  // For each block, the blocks left of, above left of and above it.
  static constexpr BlockPlace kNeighbours[kBlocksPerMacroblock][3] = {
      {{kLeft, 1}, {kAboveLeft, 3}, {kAbove, 2}}, {{kHere, 0}, {kAbove, 2}, {kAbove, 3}},
      {{kLeft, 3}, {kLeft, 1}, {kHere, 0}},       {{kHere, 2}, {kHere, 0}, {kHere, 1}},
      {{kLeft, 4}, {kAboveLeft, 4}, {kAbove, 4}}, {{kLeft, 5}, {kAboveLeft, 5}, {kAbove, 5}},
  };

  Neighbour At(BlockPlace place) const {
    IntraRecord* const record = places_[place.macroblock];
    return record ? Neighbour{&record->blocks[place.block], record->quantiser} : Neighbour{};
  }

  IntraRecord& RecordAt(int column, int row) const { return records_[row % 2 * columns_ + column]; }

  std::span<IntraRecord> records_;  // The even rows of macroblocks, then the odd ones.
  int columns_;
  std::array<IntraRecord*, kPlaceCount> places_ = {};
};

}  // namespace quobrin::mpeg4dsp
