// The first of a picture's two passes. Parsing it whole lets a damaged slice be taken back, and lets overlapped motion
// compensation see the vectors to the right.
#pragma once

#include <optional>
#include <span>

#include "common/memory.h"
#include "rvg2/frame.h"
#include "rvg2/macroblock_parser.h"

namespace quobrin::rvg2 {

using Rvg2CoefficientPool = AlignedBuffer<Rvg2CoefficientEntry>;

// Walks the slices or groups of blocks of one picture, and marks as missing what it cannot read.
class PictureParser {
 public:
  // `frame` has its header. `colocated` are the macroblocks of a B picture's backward reference.
  PictureParser(BitReader bits, SegmentMap& segments, const Rvg2OpenParams& params, Rvg2Frame& frame,
                std::span<const Macroblock> colocated, Rvg2CoefficientPool& pool);

  // Answers how many macroblocks are missing, or none after damage in a packet without a map of its segments.
  std::optional<int> Parse();

 private:
  // A point to which the pass can go back.
  struct Progress {
    int address = 0;
    Rvg2CoefficientEntry* coefficients = nullptr;
  };

  bool ParseNext();
  bool ParseSliceStart();
  bool ParseGobStart();
  bool Begin(const std::optional<SliceHeader>& slice);
  Macroblock& Reset(int address);
  void MarkMissingUpTo(int end);

  BitReader bits_;
  SegmentMap& segments_;
  const Rvg2OpenParams& params_;
  const Rvg2PictureHeader& picture_;
  std::span<Macroblock> macroblocks_;
  std::span<const Macroblock> colocated_;
  MacroblockParser macroblockParser_;
  const int columns_;
  const int gobSize_;
  Macroblock notCoded_{};

  Progress at_;
  int sliceStart_ = 0;
  bool firstSlice_ = true;
  bool resynchronised_ = false;
  bool anyMissing_ = false;
};

}  // namespace quobrin::rvg2
