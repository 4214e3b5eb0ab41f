// What is known of one macroblock, as it passes from the syntax to the texture, the samples and later pictures.
#pragma once

#include <array>
#include <bit>
#include <cstdint>

#include "common/dsp/idct.h"
#include "mpeg4dsp/macroblock_writer.h"

namespace quobrin::mpeg4 {

using mpeg4dsp::BlockVectors;
using mpeg4dsp::kBlocksPerMacroblock;
using mpeg4dsp::MotionVector;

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

enum class Prediction : uint8_t {
  kCopy,  // Not coded in a P-VOP, or lost. A B-VOP skips the macroblock at this place.
  kIntra,
  kOneVector,
  kFourVectors,
  kFields,
  kGlobal,
};

// By field, top first.
struct FieldMotion {
  std::array<MotionVector, 2> vectors;  // The vertical components are doubled, as if they counted frame lines.
  std::array<uint8_t, 2> references;    // 1 for the bottom field.
};

// What direct mode needs of a reference's macroblock, besides its BlockVectors.
struct Mpeg4MotionRecord {
  Prediction prediction;
  FieldMotion fields;  // Only for kFields.
};

// A set of blocks, with block 0 in bit 5 as in the coded block pattern.
using BlockSet = uint32_t;
inline constexpr BlockSet kAllBlocks = 0x3F;
constexpr BlockSet BlockBit(int block) { return 0x20 >> block; }
constexpr int FirstBlockOf(BlockSet blocks) { return std::countl_zero(blocks) - (32 - kBlocksPerMacroblock); }

struct MacroblockHeader {
  Prediction prediction = Prediction::kCopy;
  bool coded = false;
  bool hasDquant = false;
  bool acPrediction = false;
  bool dcByVlc = false;  // Whether intra DC differentials have codes of their own.
  bool fieldDct = false;
  uint8_t quantiser = 0;
  uint8_t pattern = 0;  // A BlockSet.
};

using DcDifferentials = std::array<int16_t, kBlocksPerMacroblock>;

// A macroblock of a data-partitioned packet, until its texture comes.
struct Mpeg4PartitionRecord {
  MacroblockHeader header;
  DcDifferentials dc;
};

// Between macroblocks every block is zero.
struct Texture {
  std::array<CoefficientBlock, kBlocksPerMacroblock> blocks = {};
  BlockSet dcOnly = 0;
};

// What the blocks right of and below an intra block predict from.
struct IntraEdges {
  int16_t& Row(int x) { return levels[x]; }
  int16_t& Column(int y) { return levels[8 + y]; }

  // The quantised levels of the first row and column. The row begins with the dequantised DC instead, and the first
  // entry of the column is unused.
  std::array<int16_t, 16> levels;
};

struct IntraRecord {
  std::array<IntraEdges, kBlocksPerMacroblock> blocks;
  int index;  // Of the macroblock that wrote it, so that other macroblocks need not erase it.
  int quantiser;
};

}  // namespace quobrin::mpeg4
