// The macroblock being decoded, and what it sees of its neighbours.
#pragma once

#include <array>
#include <cstdint>

#include "h264/mb_info.h"
#include "h264/slice/slice.h"

namespace quobrin::h264 {

// Never null: one that is outside the picture or the slice is a kUnavailableMb.
struct Neighbours {
  // Beside each row of 4x4 blocks. They differ only where a frame and a field pair meet.
  const H264MbInfo* LeftOf(int y) const { return left[y >> 1]; }

  std::array<const H264MbInfo*, 2> left;
  std::array<uint8_t, 4> leftRow = {0, 1, 2, 3};
  const H264MbInfo* top;
  const H264MbInfo* topRight;
  const H264MbInfo* topLeft;
  int topLeftRow = 3;
  // A frame macroblock beside a field pair has its odd lines beside the bottom field's macroblock, and `left` its even.
  const H264MbInfo* leftOfOddLines = nullptr;
};

// For each column, or each row, of 4x4 blocks the values of the latest block that entropy coding predicts from. It
// starts as the neighbour's edge, and every block overwrites its entries, so it ends as the macroblock's own edge.
struct MbEdge {
  static constexpr uint8_t kAbsentCount = 64;
  static constexpr int8_t kAbsentMode = -1;
  static constexpr int8_t kDcMode = 2;

  using Counts = std::array<uint8_t, 4>;
  using MvdSize = std::array<uint8_t, 2>;

  static constexpr MbEdge Uniform(uint8_t count, int8_t mode) {
    const Counts counts = {count, count, count, count};
    return {{counts, counts, counts}, counts, {mode, mode, mode, mode}, {}};
  }

  std::array<Counts, kComponentCount> counts;  // Of coefficients.
  Counts dcCounts;                             // By component.
  std::array<int8_t, 4> intraModes;
  std::array<std::array<MvdSize, 4>, 2> mvd;  // By list.
};

// A rectangle within a macroblock, in 4x4 blocks.
struct BlockArea {
  int x;
  int y;
  int width;
  int height;
};

inline constexpr BlockArea kWholeMb = {0, 0, 4, 4};
constexpr BlockArea QuarterArea(int quarter) { return {2 * (quarter & 1), quarter & 2, 2, 2}; }
constexpr BlockArea BlockInDecodingOrder(int index) {
  return {(index & 1) + (index >> 1 & 2), (index >> 1 & 1) + (index >> 2 & 2), 1, 1};
}

// Dequantised coefficients by 8x8 area: four of luma, two of Cb and two of Cr. An area holds one 8x8 block or four 4x4
// blocks, each transposed. The transforms leave all of it zero.
struct Residual {
  static constexpr int kAreaSize = 64;
  static constexpr int kBlockSize = 16;
  static constexpr int FirstAreaOf(int component) { return component == kY ? 0 : 2 + 2 * component; }

  int16_t* Area(int area) { return coefficients + kAreaSize * area; }

  alignas(32) int16_t coefficients[8 * kAreaSize] = {};
  unsigned codedAreas = 0;
  unsigned dcAreas = 0;  // Those that got values from a DC transform.
};

struct Macroblock {
  bool field() const { return info->Is(H264MbInfo::kField); }
  H264MbMotion& MotionOf(const H264MbInfo* other, int list) const { return motion[list][other - info]; }

  MbPosition at;
  bool mbaff;
  H264MbInfo* info;
  std::array<H264MbMotion*, 2> motion;
  Neighbours neighbours;
  MbEdge* topEdge;
  MbEdge* leftEdge;
  // Which of the slice's sets of lists it predicts from: 0, or in an MBAFF field macroblock 1 + its parity.
  int listSet;

  std::array<uint8_t, 16> intraModes;  // In decoding order. Intra 16x16 has one, and Intra 8x8 every fourth.
  ByteSpan pcmSamples;
  Residual residual;
};

}  // namespace quobrin::h264
