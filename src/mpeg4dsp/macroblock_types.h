// A macroblock's place, and the coefficients of its blocks.
#pragma once

#include <array>
#include <bit>
#include <cstdint>

#include "common/dsp/idct.h"
#include "mpeg4dsp/macroblock_writer.h"

namespace quobrin::mpeg4dsp {

struct Position {
  void Advance(int columns) {
    ++index;
    if (++column < columns) return;
    column = 0;
    ++row;
  }

  int index = 0;
  int column = 0;
  int row = 0;
};

// A set of blocks, with block 0 in bit 5 as in the coded block pattern.
using BlockSet = uint32_t;
inline constexpr BlockSet kAllBlocks = 0x3F;
constexpr BlockSet BlockBit(int block) { return 0x20 >> block; }
constexpr int FirstBlockOf(BlockSet blocks) { return std::countl_zero(blocks) - (32 - kBlocksPerMacroblock); }

// Between macroblocks every block is zero.
struct Texture {
  std::array<CoefficientBlock, kBlocksPerMacroblock> blocks = {};
  BlockSet dcOnly = 0;
};

}  // namespace quobrin::mpeg4dsp
