// What is known of one macroblock, as it passes from the syntax to the texture, the samples and later pictures.
#pragma once

#include <array>
#include <cstdint>

#include "mpeg4dsp/intra_neighbourhood.h"
#include "mpeg4dsp/macroblock_types.h"

namespace quobrin::mpeg4 {

using mpeg4dsp::BlockBit;
using mpeg4dsp::BlockSet;
using mpeg4dsp::BlockVectors;
using mpeg4dsp::FirstBlockOf;
using mpeg4dsp::IntraEdges;
using mpeg4dsp::IntraRecord;
using mpeg4dsp::kAllBlocks;
using mpeg4dsp::kBlocksPerMacroblock;
using mpeg4dsp::MotionVector;
using mpeg4dsp::Position;
using mpeg4dsp::Texture;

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

}  // namespace quobrin::mpeg4
