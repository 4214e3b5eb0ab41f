// The prediction modes of intra macroblocks, which are coded by the modes of the neighbouring blocks.
#pragma once

#include <array>

#include "common/bit_reader.h"
#include "rv89/macroblock.h"
#include "rv89/profile.h"

namespace quobrin::rv89 {

// Lives for one picture. Inter macroblocks need not pass through it: they count as all kModeDc.
class IntraModeReader {
 public:
  explicit IntraModeReader(bool isRv8) : isRv8_(isRv8) {}

  // False for a code that stands for no mode.
  bool Read(BitReader& bits, const MbSite& site);

  // Of a 4x4 luma block of the latest macroblock, in raster order.
  IntraMode mode(int block) const { return modes_[block / 4][block % 4]; }

 private:
  using Row = std::array<IntraMode, 4>;

  bool Read4x4(BitReader& bits, const MbSite& site);

  const bool isRv8_;
  std::array<Row, 4> modes_ = {};
  std::array<Row, kMaxPictureSize.width / kMbSize> bottomRows_ = {};  // Of the latest intra macroblock in each column.
};

}  // namespace quobrin::rv89
