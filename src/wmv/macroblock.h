// What the macroblock layers of all formats and picture types share: the walk over the rows, the filters that follow
// it, and intra blocks.
#pragma once

#include <cstdint>

#include "wmv/coefficients.h"
#include "wmv/dsp/motion.h"
#include "wmv/picture_job.h"

namespace quobrin::wmv {

// What a macroblock's header says about its blocks.
struct MacroblockInfo {
  unsigned pattern = 0;  // The blocks that have AC or inter coefficients.
  unsigned intraBlocks = 0;
  bool acPred = false;
  int tableIndex = 0;   // For inter blocks and intra chroma.
  int tableIndex2 = 0;  // For intra luma.
  QuantEntry quant{};

  TransformType transformType = kTransform8x8;
  bool blockLevelTransform = false;  // Blocks have their own transform types.
  unsigned firstSubblocks = 0;       // The coded halves of the first block, if TTMB has told them.
};

// Lives for one picture.
class MacroblockLayer {
 public:
  MacroblockLayer(const MacroblockLayer&) = delete;
  MacroblockLayer& operator=(const MacroblockLayer&) = delete;

  // False for a damaged picture. Otherwise `bits` ends behind the last macroblock, and an anchor has its margins.
  bool DecodePicture(BitReader& bits);

 protected:
  MacroblockLayer(const PictureJob& job, const BitReader& bits);
  ~MacroblockLayer() = default;

  virtual void DecodeRow(int mbY) = 0;

  BitReader& bits() { return reader_.bits; }
  int IndexOf(MacroblockPosition mb) const { return mb.y * mbCols_ + mb.x; }

  // The CBPY code of H.263, which MS-MPEG4 version 2 uses, as the luma bits of a pattern.
  unsigned ReadCbpy();

  // Where macroblocks choose their coding sets.
  void ReadTableIndex(MacroblockInfo& info) {
    if (header_.perMbCoefTable) info.tableIndex = info.tableIndex2 = ReadTernary(bits());
  }

  // Each block predicts from the neighbour that the DC levels suggest.
  void DecodeIntraMb(MacroblockPosition mb, const MacroblockInfo& info);
  void DecodeIntraBlock(MacroblockPosition mb, int block, const MacroblockInfo& info, IntraPrediction prediction);

  // Both chroma planes, with a vector in quarter samples that stays within the margin.
  void PredictChroma(Blend blend, const Planes& reference, MacroblockPosition mb, MotionVector mv,
                     int fractionMask = kFractionMask) {
    const Plane& dst = job_.current[kCb];
    const ptrdiff_t offset = 8 * (mb.y * dst.stride + mb.x);
    const SubPel position = FractionOf(mv, fractionMask, 8);
    motion_.McBilinear8x8(blend, position)(dst.data + offset, reference[kCb].At(mv.x() >> 2, mv.y() >> 2) + offset,
                                           dst.stride, job_.current[kCr].data - dst.data, position);
  }

  SubPel FractionOf(MotionVector mv, int fractionMask, uint8_t height) const {
    return {static_cast<uint8_t>(mv.x() & fractionMask), static_cast<uint8_t>(mv.y() & fractionMask), header_.rounding,
            height};
  }

  const PictureJob job_;
  const PictureHeader& header_;
  Workspace& work_;
  const int mbCols_;
  const int mbRows_;
  const bool deblocks_;
  const MacroblockInfo pictureDefaults_;
  const TransformKernels& transforms_ = BestKernels<TransformKernels>();
  const MotionKernels& motion_ = BestKernels<MotionKernels>();
  const HalfPelKernels& halfPel_ = BestKernels<HalfPelKernels>();
  CoefficientReader reader_;
  CoefBlock coefs_;  // Zero between blocks.

 private:
  TransformKernels::Kernel ChooseIntraTransform() const;
  void CheckRowSyncMarker();
  const Scan& IntraScan(bool acPred, PredDirection direction) const;
  void OverlapSmoothRow(int mbY);
  void FinishRow(int mbY);

  const FilterKernels& filters_ = BestKernels<FilterKernels>();
  const bool wmv3Inter_;
  const bool signedIntra_;  // Intra blocks lack an offset of 128.
  const bool smoothsOverlap_;
  const TransformKernels::Kernel intraTransformPut_;
};

// I and BI pictures of all formats, except those coded as IntraX8.
bool DecodeIPicture(const PictureJob& job, BitReader& bits);

}  // namespace quobrin::wmv
