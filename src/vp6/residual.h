// The coefficients of a macroblock: tokens, DC prediction and dequantisation.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "common/plane.h"
#include "vp6/dsp/kernels.h"
#include "vp6/models.h"
#include "vp6/motion.h"
#include "vp6/range_decoder.h"

namespace quobrin::vp6 {

// Four luma blocks in raster order, then Cb and Cr.
inline constexpr int kBlocksPerMacroblock = 6;
inline constexpr int kLumaBlocks = 4;
inline constexpr Component kVp6BlockToPlane[kBlocksPerMacroblock] = {kY, kY, kY, kY, kCb, kCr};

struct MacroblockResidual {
  // All zeros between macroblocks: the transforms clear what they consume.
  std::array<TransposedBlock, kBlocksPerMacroblock> blocks{};
  // Kept apart, so that a block without AC coefficients need not be touched.
  std::array<int16_t, kBlocksPerMacroblock> dc{};
  std::array<bool, kBlocksPerMacroblock> hasAc{};
};

// Reads the macroblocks of a frame in raster order, and keeps what the blocks above and to the left left behind.
class ResidualDecoder {
 public:
  void Resize(int mbColumns) { above_.resize(mbColumns); }
  void BeginFrame(int quantiser);
  void BeginRow() { left_ = {}; }

  void Decode(Vp6RangeDecoder& coder, const Vp6Models& models, int column, Reference reference,
              MacroblockResidual& residual);

 private:
  struct Vp6BlockContext {
    bool dcCoded = false;
    Reference reference = kNoReference;
    int16_t dc = 0;
  };

  // One side of a macroblock: two luma blocks, Cb and Cr.
  using Edge = std::array<Vp6BlockContext, 4>;

  static int PredictDc(Vp6BlockContext left, Vp6BlockContext above, Reference reference, int latest);

  std::vector<Edge> above_;
  Edge left_;
  int16_t latestDc_[kComponentCount][kReferenceCount] = {};
  int dcFactor_ = 0;
  int acFactor_ = 0;
};

}  // namespace quobrin::vp6
