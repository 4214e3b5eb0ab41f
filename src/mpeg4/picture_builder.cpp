/*
 * Writes predicted, transformed or concealed samples at the current macroblock, and shares
 * finished rows with decoders of other pictures. Functions that read a reference first wait until
 * it has published the rows they need. Advance moves the writer along and, at the end of a row,
 * has FinishRow pad and publish it, so a macroblock must be complete before the builder leaves it.
 */
#include "mpeg4/picture_builder.h"

#include "common/concealment.h"

namespace quobrin::mpeg4 {

PictureBuilder::PictureBuilder(const Vop& vop)
    : vop_(vop),
      slots_(mpeg4dsp::FillMpeg4FamilyDspSlots(vop.picture->scale, vop.layer.quarterSample)),
      writer_(slots_, vop.picture->samples.planes(), vop.header.roundingControl),
      columns_(vop.layer.mbColumns()),
      count_(vop.layer.mbCount()) {
  // Must exist before PredictGlobal or globalMotion() is used, as both dereference it unchecked.
  if (vop.header.type == VopType::kS) globalMotion_.emplace(vop.layer, vop.header);
  writer_.MoveTo(0, 0);
}

// Does nothing if the builder is already at the index or beyond it.
void PictureBuilder::ConcealUpTo(int index) {
  for (; position_.index < index; Advance()) Conceal();
}

void PictureBuilder::PredictFour(const Mpeg4Picture& reference, const BlockVectors& vectors, Blend blend) const {
  // The vector that reaches furthest down decides, so one wait covers all four blocks.
  WaitForRows(reference, std::max({vectors[0].y, vectors[1].y, vectors[2].y, vectors[3].y}));
  BlockVectors halves;
  for (int block = 0; block < 4; ++block) halves[block] = InHalfSamples(vectors[block]);
  writer_.PredictFour(reference.samples.planes(), vectors, mpeg4dsp::ChromaVectorFromFour(halves), blend);
}

void PictureBuilder::PredictFields(const Mpeg4Picture& reference, const FieldMotion& motion, Blend blend) const {
  WaitForRows(reference, std::max(motion.vectors[0].y, motion.vectors[1].y));
  const Planes& planes = reference.samples.planes();
  for (int field = 0; field < 2; ++field) {
    // Back from frame lines to field lines: a stored 6 is 3 within the field.
    const MotionVector luma(motion.vectors[field].x, motion.vectors[field].y >> 1);
    const MotionVector chroma =
        mpeg4dsp::ChromaVectorFromOne(slots_.quarterSample ? MotionVector(luma.x / 2, luma.y >> 1) : luma);
    const int parity = motion.references[field];
    if (slots_.scale.y != 0) {
      // At half height the top field stands for the frame, and the bottom field lies a frame line below it.
      const int frameLine = slots_.quarterSample ? 4 : 2;
      return writer_.Predict(planes, {luma.x, 2 * luma.y + parity * frameLine}, {chroma.x, 2 * (chroma.y + parity)},
                             blend);
    }
    writer_.PredictField(field, planes, parity, luma, chroma, blend);
  }
}

void PictureBuilder::PredictGlobal(const Mpeg4Picture& reference) const {
  // A warped macroblock may take samples from anywhere, so no row limit would do.
  reference.rowsDone.WaitFor(Progress::kComplete);
  globalMotion_->Predict(vop_.picture->samples.planes(), reference.samples.planes(), position_);
}

void PictureBuilder::PutTexture(Texture& texture, bool fieldDct) const {
  if (fieldDct) TransformFields(slots_.idctPut, slots_.idctPutAllRows, texture, kAllBlocks);
  // With field DCT the luma blocks are done already, which leaves the chroma blocks 4 and 5.
  for (int block = fieldDct ? 4 : 0; block < kBlocksPerMacroblock; ++block) {
    writer_.PutBlock(block, texture.blocks[block], (texture.dcOnly & BlockBit(block)) != 0);
  }
}

BlockSet PictureBuilder::TransformFields(Idct idct, Idct allRows, Texture& texture, BlockSet blocks) const {
  const ptrdiff_t stride = writer_.StrideOf(0);
  for (int block = 0; block < 4; ++block) {
    if ((blocks & BlockBit(block)) == 0) continue;
    blocks ^= BlockBit(block);
    // Blocks 0 and 1 hold the top field, 2 and 3 the bottom one. Block 3 thus starts at the right
    // half's second line and, at full height, fills every other line.
    const int field = block / 2;
    uint8_t* const dst = writer_.BlockAt(block % 2) + field * stride;
    const bool dcOnly = (texture.dcOnly & BlockBit(block)) != 0;
    if (slots_.scale.y == 0) {
      idct(dst, 2 * stride, texture.blocks[block], dcOnly);
    } else if (field == 0) {
      allRows(dst, stride, texture.blocks[block], dcOnly);
    } else {
      // No transform runs to clear this block, and leftover coefficients would leak into the next
      // macroblock.
      texture.blocks[block] = {};
    }
  }
  return blocks;
}

void PictureBuilder::Conceal() {
  Mpeg4Picture& picture = *vop_.picture;
  if (vop_.header.type != VopType::kB) {
    // Later vectors and pictures read these entries, so a lost macroblock must not keep what was
    // there before.
    picture.vectors[position_.index] = {};
    picture.motion[position_.index] = {Prediction::kCopy};
  }
  if (vop_.forward) return Copy(*vop_.forward);
  Conceal420(picture.samples.planes(), nullptr, position_.column * slots_.mbWidth, position_.row * slots_.mbHeight,
             slots_.mbWidth, slots_.mbHeight);
}

void PictureBuilder::FinishRow(int row) {
  if (vop_.header.type == VopType::kB) return;
  mpeg4dsp::PadFrameBorders(vop_.picture->samples.planes(), row, slots_.mbHeight);
  // Published only after padding, since a waiting decoder may read the borders too. The value is a
  // count: finishing row 0 publishes 1, which is what Copy waits for in row 0.
  vop_.picture->rowsDone.Publish(row + 1);
}

}  // namespace quobrin::mpeg4
