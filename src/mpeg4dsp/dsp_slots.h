// The kernels for one picture. Decoding at a reduced size swaps in smaller blocks and finer interpolation, so that the
// macroblock code is the same in every scale mode.
#pragma once

#include "common/dsp/idct.h"
#include "mpeg4dsp/block_predictor.h"
#include "quobrin/records.h"

namespace quobrin::mpeg4dsp {

// By how many bits a scale mode shrinks each direction.
struct Scale {
  // An unknown mode means full size.
  static constexpr Scale Of(DecodeScaleMode mode) {
    return {mode == kScaleHalfWidth || mode == kScaleHalfBoth, mode == kScaleHalfHeight || mode == kScaleHalfBoth};
  }

  bool operator==(const Scale&) const = default;

  int x = 0;
  int y = 0;
};

// The sizes in the comments are those at full scale.
struct Mpeg4FamilyDspSlots {
  BlockPredictor predictMb;          // 16x16 luma.
  BlockPredictor predictHalfMb;      // 16x8: one field of it.
  BlockPredictor predictBlock;       // 8x8 luma.
  BlockPredictor predictChroma;      // 8x8.
  BlockPredictor predictChromaHalf;  // 8x4: one field of it.
  Idct idctAdd;
  Idct idctPut;
  Idct idctAddAllRows;  // These two give eight rows at half height too, where one field stands for the frame.
  Idct idctPutAllRows;
  Scale scale;
  bool quarterSample;  // The unit of luma vectors; otherwise, and for chroma, it is the half sample.
  int mbWidth;
  int mbHeight;
};

Mpeg4FamilyDspSlots FillMpeg4FamilyDspSlots(Scale scale, bool quarterSample);

}  // namespace quobrin::mpeg4dsp
