// Makes the samples of a VOP, one macroblock after the other: prediction, texture, concealment and borders.
#pragma once

#include <algorithm>
#include <optional>

#include "mpeg4/global_motion.h"
#include "mpeg4/vop.h"
#include "mpeg4dsp/macroblock_writer.h"

namespace quobrin::mpeg4 {

class PictureBuilder {
 public:
  explicit PictureBuilder(const Vop& vop);

  const Position& position() const { return position_; }
  int columns() const { return columns_; }
  bool done() const { return position_.index == count_; }

  QUOBRIN_ALWAYS_INLINE void Advance() {
    position_.Advance(columns_);
    if (position_.column == 0) [[unlikely]] {
      FinishRow(position_.row - 1);
      if (done()) return;
    }
    writer_.MoveTo(position_.column, position_.row);
  }

  // Gives up the macroblocks from the current one to the one before `index`, if any.
  void ConcealUpTo(int index);

  QUOBRIN_ALWAYS_INLINE void Copy(const Mpeg4Picture& reference) const {
    reference.rowsDone.WaitFor(position_.row + 1);
    writer_.Copy(reference.samples.planes());
  }

  QUOBRIN_ALWAYS_INLINE void Predict(const Mpeg4Picture& reference, MotionVector vector, Blend blend) const {
    WaitForRows(reference, vector.y);
    writer_.Predict(reference.samples.planes(), vector, mpeg4dsp::ChromaVectorFromOne(InHalfSamples(vector)), blend);
  }

  void PredictFour(const Mpeg4Picture& reference, const BlockVectors& vectors, Blend blend) const;
  void PredictFields(const Mpeg4Picture& reference, const FieldMotion& motion, Blend blend) const;

  // Only in an S-VOP.
  const GlobalMotion& globalMotion() const { return *globalMotion_; }
  void PredictGlobal(const Mpeg4Picture& reference) const;

  // Both leave the blocks zero.
  void PutTexture(Texture& texture, bool fieldDct) const;
  QUOBRIN_ALWAYS_INLINE void AddTexture(Texture& texture, BlockSet blocks, bool fieldDct) const {
    if (fieldDct) blocks = TransformFields(slots_.idctAdd, slots_.idctAddAllRows, texture, blocks);
    while (blocks != 0) {
      const int block = FirstBlockOf(blocks);
      blocks ^= BlockBit(block);
      writer_.AddBlock(block, texture.blocks[block], (texture.dcOnly & BlockBit(block)) != 0);
    }
  }

 private:
  QUOBRIN_ALWAYS_INLINE MotionVector InHalfSamples(MotionVector vector) const {
    return slots_.quarterSample ? MotionVector(vector.x / 2, vector.y / 2) : vector;
  }

  // The reach allows for interpolation, the other field and the rounding of chroma vectors, at any scale.
  QUOBRIN_ALWAYS_INLINE void WaitForRows(const Mpeg4Picture& reference, int vectorY) const {
    constexpr int kReach = 8;
    const int lastLine = 16 * position_.row + 15 + (vectorY >> (slots_.quarterSample ? 2 : 1)) + kReach;
    reference.rowsDone.WaitFor(std::max(lastLine >> 4, 0) + 1);
  }

  // Takes care of the luma blocks among `blocks`, and returns the others.
  BlockSet TransformFields(Idct idct, Idct allRows, Texture& texture, BlockSet blocks) const;
  void Conceal();
  void FinishRow(int row);

  const Vop& vop_;
  const mpeg4dsp::Mpeg4FamilyDspSlots slots_;
  mpeg4dsp::MacroblockWriter writer_;
  std::optional<GlobalMotion> globalMotion_;
  const int columns_;
  const int count_;
  Position position_;
};

}  // namespace quobrin::mpeg4
