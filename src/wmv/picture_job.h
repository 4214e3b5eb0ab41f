// What the decoder hands to the code that decodes one picture's samples.
#pragma once

#include <cstdint>

#include "common/memory.h"
#include "common/plane.h"
#include "wmv/block_rows.h"
#include "wmv/headers.h"
#include "wmv/intra_prediction.h"
#include "wmv/loop_filter.h"

namespace quobrin::wmv {

// The work that is done at a decision level: a host that runs late trades exact pictures for time.
struct SpeedMask {
  static constexpr uint32_t kMaxLevel = 9;
  static constexpr SpeedMask ForLevel(uint32_t level) {
    return {.deblockB = level < 1,
            .fractionalB = level < 2,
            .deblock = level < 4,
            .fractionalP = level < 7,
            .overlap = level < 7};
  }

  bool deblockB;
  bool fractionalB;  // Without it, WMV3 vectors are cut to whole samples.
  bool deblock;      // In I, BI and P pictures, except IntraX8 ones.
  bool fractionalP;
  bool overlap;
};

// What a luma block of an IntraX8 picture tells its neighbours.
struct X8Summary {
  uint8_t orientation;  // The vertical or the horizontal mode, or the smooth one for all others.
  uint8_t acCount;
};

// The per-block and per-macroblock memory of a stream. Only the direct vectors outlive a picture.
struct Workspace {
  explicit Workspace(const SequenceHeader& sequence)
      : intra(sequence.geometry().mbCols),
        overlapBlocks(sequence.overlap ? sequence.geometry().mbCols : 0),
        x8Grid(sequence.geometry().mbCols),
        loopFilter(sequence.geometry()),
        patterns(sequence.geometry().mbCount()),
        blockMv(size_t{kLumaBlocks} * patterns.size()),
        mbMv(patterns.size()),
        directVectors(patterns.size()) {}

  IntraPredictor intra;
  BlockRows<SignedBlock> overlapBlocks;
  BlockRows<X8Summary> x8Grid;
  LoopFilter loopFilter;
  AlignedBuffer<uint32_t> patterns;  // The coded blocks of an I picture, or the coded cells of a P picture.
  AlignedBuffer<MotionVector> blockMv;
  AlignedBuffer<MotionVector> mbMv;
  AlignedBuffer<MotionVector> directVectors;  // Of the latest anchor, for the B pictures before it.
};

// All pictures have the same strides, and the same distance between their chroma planes.
struct PictureJob {
  const SequenceHeader& sequence;
  const PictureHeader& header;
  SpeedMask speed;
  Workspace& work;
  Planes current;
  Planes forward;   // For P and B pictures.
  Planes backward;  // For B pictures.
};

}  // namespace quobrin::wmv
