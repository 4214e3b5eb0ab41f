// Makes the samples of a picture, one macroblock after the other, and remembers what later macroblocks predict from.
#pragma once

#include "h263/picture.h"

namespace quobrin::h263 {

using mpeg4dsp::BlockBit;
using mpeg4dsp::BlockSet;
using mpeg4dsp::IntraEdges;
using mpeg4dsp::IntraNeighbourhood;
using mpeg4dsp::kBlocksPerMacroblock;
using mpeg4dsp::MotionVector;

inline constexpr int kLumaBlocks = 4;

// What the reader of a block answers, instead of a place in the scan, after an invalid code.
inline constexpr int kBadBlock = -1;

class PictureBuilder {
 public:
  PictureBuilder(const PictureJob& job, const mpeg4dsp::Mpeg4FamilyDspSlots& slots, int roundingControl)
      : slots_(slots),
        planes_(job.picture.samples.planes()),
        reference_(job.reference ? job.reference->samples.planes() : Planes()),
        writer_(slots_, planes_, roundingControl),
        neighbourhood_(job.workspace.intraRows),
        vectors_(job.workspace.vectors.data()),
        columns_(job.picture.format.columns()),
        rows_(job.picture.format.rows()) {}

  // Calls `startRow()` before each row and `decodeMacroblock()` for each macroblock, until that answers false.
  template <typename StartRow, typename DecodeMacroblock>
  QUOBRIN_ALWAYS_INLINE bool Build(StartRow startRow, DecodeMacroblock decodeMacroblock) {
    for (; position_.row < rows_; ++position_.row) {
      startRow();
      for (position_.column = 0; position_.column < columns_; ++position_.column, ++position_.index, ++vectors_) {
        writer_.MoveTo(position_.column, position_.row);
        if (!decodeMacroblock()) return false;
      }
      mpeg4dsp::PadFrameBorders(planes_, position_.row, slots_.mbHeight);
    }
    return true;
  }

  const mpeg4dsp::Position& position() const { return position_; }

  // At the start of a row: neither vectors nor coefficients are predicted from the rows above.
  void StartSegment() { segmentStart_ = position_.index; }

  // Block 0 also serves a macroblock with one vector.
  QUOBRIN_ALWAYS_INLINE MotionVector PredictMv(int block) const {
    // Both candidates beside the picture are zero here, where MPEG-4 would take the third.
    if (block == 0 && columns_ == 1) return {};
    const auto neighbours = mpeg4dsp::Neighbours::Of(position_.column, columns_, position_.index - segmentStart_);
    return mpeg4dsp::PredictVector(vectors_, columns_, neighbours, block);
  }

  // Each macroblock begins with one of the next four.

  QUOBRIN_ALWAYS_INLINE void Copy() {
    *vectors_ = {};
    writer_.Copy(reference_);
  }

  QUOBRIN_ALWAYS_INLINE void MotionCompensate(MotionVector vector) {
    vectors_->fill(vector);
    writer_.Predict(reference_, vector, mpeg4dsp::ChromaVectorFromOne(vector));
  }

  // After SetVector for each luma block.
  void MotionCompensate4() { writer_.PredictFour(reference_, *vectors_, mpeg4dsp::ChromaVectorFromFour(*vectors_)); }
  void SetVector(int block, MotionVector vector) { (*vectors_)[block] = vector; }

  void StartIntra(int quantiser) {
    *vectors_ = {};
    neighbourhood_.Enter(position_, quantiser, segmentStart_);
  }

  IntraNeighbourhood& neighbourhood() { return neighbourhood_; }

  // Calls `readBlock(BitReader&, int block, CoefficientBlock&)` for each of `blocks`, then puts or adds them. It gets
  // zeros, and answers the last place of the scan that it may have filled, or kBadBlock. It may leave the reader to be
  // refilled, as BitReader::SkipCached does, if it refills before it reads: the reader is refilled once, after them.
  template <IdctOutput kOutput, typename ReadBlock>
  QUOBRIN_ALWAYS_INLINE bool BuildBlocks(BitReader& source, BlockSet blocks, ReadBlock readBlock) {
    if (blocks == 0) return true;
    BitReader bits = source;
    BlockSet dcOnly = 0;
    for (BlockSet rest = blocks; rest != 0;) {
      const int block = TakeFirst(rest);
      const int last = readBlock(bits, block, coefficients_[block]);
      if (last == kBadBlock) return false;
      dcOnly |= last == 0 ? BlockBit(block) : 0;
    }
    bits.Refill();
    source = bits;

    // By now the coefficients, stored one by one, can be loaded as vectors without a stall.
    const Idct idct = kOutput == IdctOutput::kPut ? slots_.idctPut : slots_.idctAdd;
    while (blocks != 0) {
      const int block = TakeFirst(blocks);
      idct(writer_.BlockAt(block), writer_.StrideOf(block), coefficients_[block], (dcOnly & BlockBit(block)) != 0);
    }
    return true;
  }

 private:
  static int TakeFirst(BlockSet& blocks) {
    const int block = mpeg4dsp::FirstBlockOf(blocks);
    blocks ^= BlockBit(block);
    return block;
  }

  std::array<CoefficientBlock, kBlocksPerMacroblock> coefficients_ = {};
  const mpeg4dsp::Mpeg4FamilyDspSlots slots_;
  const Planes planes_;
  const Planes reference_;
  mpeg4dsp::MacroblockWriter writer_;
  IntraNeighbourhood neighbourhood_;
  mpeg4dsp::BlockVectors* vectors_;  // Of the current macroblock.
  const int columns_;
  const int rows_;
  mpeg4dsp::Position position_;
  int segmentStart_ = 0;
};

}  // namespace quobrin::h263
