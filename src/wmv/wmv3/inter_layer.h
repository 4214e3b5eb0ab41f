// What the P and B macroblocks of WMV3 share: their syntax elements, prediction, and the block layer.
#pragma once

#include "wmv/macroblock.h"
#include "wmv/wmv3/vectors.h"

namespace quobrin::wmv {

struct MvData {
  MotionVector differential;
  bool intra = false;
  bool hasCoefficients = false;
};

// What the loop filter needs to know of a macroblock's residual.
struct ResidualCells {
  CellMap coded = 0;       // Intra blocks count as coded.
  CellMap belowSplit = 0;  // The lower cells of blocks with an 8x4 or 4x4 transform.
  CellMap rightOfSplit = 0;
};

class InterLayer : public MacroblockLayer {
 protected:
  InterLayer(const PictureJob& job, const BitReader& bits);
  ~InterLayer() = default;

  MvData DecodeMvData();

  // The sum, wrapped into the picture's vector range.
  MotionVector AddDifferential(MotionVector predicted, MotionVector differential) const {
    return MotionVector(SignExtend(predicted.x() + differential.x(), mvBitsX_),
                        SignExtend(predicted.y() + differential.y(), mvBitsY_));
  }

  // Where the third candidate of a macroblock's vector lies, from the one above, among vectors that are stored `perMb`
  // to a macroblock's width. In a picture of one column it is that one again, which so decides the median alone.
  int OneMvDiagonal(int mbX, int perMb) const {
    if (mbX < mbCols_ - 1) return perMb;
    return mbX > 0 ? -1 : 0;
  }

  // Each reads its element only if the picture has it.
  void DecodeMbQuant(MacroblockPosition mb, MacroblockInfo& info);
  void ReadTtmb(MacroblockInfo& info);

  // What follows the vectors of a macroblock that is not split.
  MacroblockInfo DecodeOneMvTail(MacroblockPosition mb, const MvData& data);

  // The vector must have been pulled back.
  void PredictLuma(Blend blend, const Planes& reference, MacroblockPosition mb, MotionVector mv) {
    const ptrdiff_t stride = job_.current[kY].stride;
    const ptrdiff_t offset = 16 * (mb.y * stride + mb.x);
    uint8_t* const dst = job_.current[kY].data + offset;
    const uint8_t* const src = reference[kY].At(mv.x() >> 2, mv.y() >> 2) + offset;
    const SubPel position = FractionOf(mv, fractionMask_, 16);
    if (header_.mvMode == MvMode::kHalfPelBilinear) {
      halfPel_.Get(blend, 16, HalfPelPhaseOf(position.x >> 1, position.y >> 1))(dst, stride, src, stride, 16,
                                                                                position.rounding);
    } else {
      motion_.McBicubic16x16(blend, position)(dst, stride, src, stride, position);
    }
  }

  // Adds the residual to the predicted blocks, and decodes the intra ones.
  ResidualCells DecodeBlocks(MacroblockPosition mb, const MacroblockInfo& info);

  const int fractionMask_;  // 0 when the host has asked for whole samples.
  const VectorBounds lumaBounds_;

 private:
  int ReadMvComponent(int sizeClass);
  unsigned ReadSubblockPattern(TransformType type);
  CellMap DecodeWmv3InterBlock(BlockPosition block, TransformType type, unsigned subblocks, const MacroblockInfo& info);

  const int halfPelShift_;
  const int mvBitsX_;
  const int mvBitsY_;
  const TransformTables& transformTables_;
};

}  // namespace quobrin::wmv
