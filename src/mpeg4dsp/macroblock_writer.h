// Builds macroblocks in place in a picture, at any scale: first the prediction, then the transformed blocks.
#pragma once

#include <algorithm>

#include "common/plane.h"
#include "mpeg4dsp/dsp_slots.h"
#include "mpeg4dsp/motion_vector.h"

namespace quobrin::mpeg4dsp {

// A reference needs this much of a border, half as much in chroma, filled by ExtendBorders. Every block beyond it
// looks like one inside it, so clamping the position stands in for edge emulation.
inline constexpr int kLumaMargin = 16;

// The luma plane for PlaneBuffer::Allocate420.
constexpr PlaneSize LumaPlaneSize(int mbColumns, int mbRows, Scale scale) {
  return {16 * mbColumns >> scale.x, 16 * mbRows >> scale.y, kLumaMargin};
}

// Four of luma in raster order, then Cb and Cr.
inline constexpr int kBlocksPerMacroblock = 6;

// References must have the sizes of the picture. Vectors may point anywhere.
class MacroblockWriter {
 public:
  // `slots` must outlive the writer.
  MacroblockWriter(const Mpeg4FamilyDspSlots& slots, const Planes& picture, int roundingControl)
      : slots_(slots),
        picture_(picture),
        roundingControl_(roundingControl),
        luma_(MakeGrid(picture[kY], kLumaMargin, slots.quarterSample ? 2 : 4)),
        chroma_(MakeGrid(picture[kCb], kLumaMargin / 2, 4)) {}

  void MoveTo(int column, int row) {
    x_ = column * slots_.mbWidth;
    y_ = row * slots_.mbHeight;
    dst_ = {picture_[kY].At(x_, y_), picture_[kCb].At(x_ >> 1, y_ >> 1), picture_[kCr].At(x_ >> 1, y_ >> 1)};
  }

  QUOBRIN_ALWAYS_INLINE void Copy(const Planes& reference) const { Predict(reference, MotionVector(), MotionVector()); }

  QUOBRIN_ALWAYS_INLINE void Predict(const Planes& reference, MotionVector luma, MotionVector chroma,
                                     Blend blend = Blend::kPut) const {
    const Source source = luma_.Locate(x_, y_, luma);
    slots_.predictMb(blend, dst_[kY], luma_.stride, reference[kY].data + source.offset, luma_.stride, source.phase,
                     roundingControl_);
    PredictChroma(reference, chroma, blend);
  }

  void PredictFour(const Planes& reference, const BlockVectors& luma, MotionVector chroma,
                   Blend blend = Blend::kPut) const {
    for (int block = 0; block < 4; ++block) {
      const Source source = luma_.Locate(x_ + BlockX(block), y_ + BlockY(block), luma[block]);
      slots_.predictBlock(blend, BlockAt(block), luma_.stride, reference[kY].data + source.offset, luma_.stride,
                          source.phase, roundingControl_);
    }
    PredictChroma(reference, chroma, blend);
  }

  // For pictures of full height. Fields are 0 top and 1 bottom; the vectors count the lines of a field.
  void PredictField(int field, const Planes& reference, int referenceField, MotionVector luma, MotionVector chroma,
                    Blend blend = Blend::kPut) const {
    const Source lumaSource = luma_.Locate(x_, y_ + referenceField, luma, 2);
    slots_.predictHalfMb(blend, dst_[kY] + field * luma_.stride, 2 * luma_.stride,
                         reference[kY].data + lumaSource.offset, 2 * luma_.stride, lumaSource.phase, roundingControl_);
    const Source source = chroma_.Locate(x_ >> 1, (y_ >> 1) + referenceField, chroma, 2);
    for (const Component plane : {kCb, kCr}) {
      slots_.predictChromaHalf(blend, dst_[plane] + field * chroma_.stride, 2 * chroma_.stride,
                               reference[plane].data + source.offset, 2 * chroma_.stride, source.phase,
                               roundingControl_);
    }
  }

  // Both leave the coefficients zero. See Idct for `dcOnly`.
  QUOBRIN_ALWAYS_INLINE void PutBlock(int block, CoefficientBlock& coefficients, bool dcOnly) const {
    slots_.idctPut(BlockAt(block), StrideOf(block), coefficients, dcOnly);
  }
  QUOBRIN_ALWAYS_INLINE void AddBlock(int block, CoefficientBlock& coefficients, bool dcOnly) const {
    slots_.idctAdd(BlockAt(block), StrideOf(block), coefficients, dcOnly);
  }

  QUOBRIN_ALWAYS_INLINE uint8_t* BlockAt(int block) const {
    return block < 4 ? dst_[kY] + BlockY(block) * luma_.stride + BlockX(block) : dst_[block - 3];
  }
  QUOBRIN_ALWAYS_INLINE ptrdiff_t StrideOf(int block) const { return block < 4 ? luma_.stride : chroma_.stride; }

 private:
  struct Source {
    ptrdiff_t offset;
    Phase phase;
  };

  // How vectors map to the samples of a plane.
  struct Grid {
    QUOBRIN_ALWAYS_INLINE Source Locate(int x, int y, MotionVector vector, int rowsPerLine = 1) const {
      const int dx = vector.x * eighthsX;
      const int dy = vector.y * eighthsY;
      const int column = std::min(std::max(x + (dx >> 3), first), lastColumn);
      const int row = std::min(std::max(y + (dy >> 3) * rowsPerLine, first), lastRow);
      return {row * stride + column, {dx & 7, dy & 7}};
    }

    ptrdiff_t stride;
    int first;
    int lastColumn;
    int lastRow;
    int eighthsX;  // Eighths of a sample per unit of a vector.
    int eighthsY;
  };

  Grid MakeGrid(const Plane& plane, int margin, int eighths) const {
    return {
        plane.stride, -margin, plane.width - 1, plane.height - 1, eighths >> slots_.scale.x, eighths >> slots_.scale.y};
  }

  int BlockX(int block) const { return (block & 1) * (slots_.mbWidth >> 1); }
  int BlockY(int block) const { return (block >> 1) * (slots_.mbHeight >> 1); }

  QUOBRIN_ALWAYS_INLINE void PredictChroma(const Planes& reference, MotionVector vector, Blend blend) const {
    const Source source = chroma_.Locate(x_ >> 1, y_ >> 1, vector);
    for (const Component plane : {kCb, kCr}) {
      slots_.predictChroma(blend, dst_[plane], chroma_.stride, reference[plane].data + source.offset, chroma_.stride,
                           source.phase, roundingControl_);
    }
  }

  const Mpeg4FamilyDspSlots& slots_;
  Planes picture_;
  int roundingControl_;
  Grid luma_;
  Grid chroma_;
  int x_ = 0;  // Of the macroblock, in luma samples.
  int y_ = 0;
  std::array<uint8_t*, kComponentCount> dst_ = {};
};

// Fills the borders beside a finished row of macroblocks, and above the first and below the last.
inline void PadFrameBorders(const Planes& picture, int mbRow, int mbHeight) {
  ExtendBorders(picture[kY], mbRow * mbHeight, (mbRow + 1) * mbHeight);
  for (const Component plane : {kCb, kCr}) {
    ExtendBorders(picture[plane], mbRow * mbHeight / 2, (mbRow + 1) * mbHeight / 2);
  }
}

}  // namespace quobrin::mpeg4dsp
