// Prediction of a block of one size at any sub-sample position.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "common/arithmetic.h"
#include "common/dsp/half_pel.h"
#include "mpeg4dsp/filters.h"

namespace quobrin::mpeg4dsp {

enum class Interpolation {
  kHalfPel,   // Phases 0 and 4 only.
  kQpel,      // Even phases. Eight taps, but bilinear along a side of fewer than eight samples.
  kBilinear,  // Any phase.
};

class BlockPredictor {
 public:
  BlockPredictor() = default;
  // The width is 4, 8 or 16, the height 2, 4, 8 or 16.
  BlockPredictor(Interpolation interpolation, int width, int height);

  // `src` is the whole sample above and left of the position.
  QUOBRIN_ALWAYS_INLINE void operator()(Blend blend, uint8_t* dst, ptrdiff_t dstStride, const uint8_t* src,
                                        ptrdiff_t srcStride, Phase phase, int roundingControl) const {
    const Kernels& kernels = kernels_[static_cast<int>(blend)];
    if (filtered_ && (phase.x | phase.y) != 0) {
      if (kernels.block) return kernels.block(dst, dstStride, src, srcStride, height_, phase, roundingControl);
      return RunPasses(kernels, dst, dstStride, src, srcStride, phase, roundingControl);
    }
    kernels.halfPel[phase.x >> 2 | phase.y >> 1](dst, dstStride, src, srcStride, height_, roundingControl);
  }

 private:
  struct Kernels {
    std::array<HalfPelKernels::Kernel, kHalfPelPhaseCount> halfPel;
    FilterKernels::Block block;  // Both directions in one call, where a kernel does that.
    FilterKernels::Pass horizontal;
    FilterKernels::Pass vertical;
  };

  void RunPasses(const Kernels& kernels, uint8_t* dst, ptrdiff_t dstStride, const uint8_t* src, ptrdiff_t srcStride,
                 Phase phase, int roundingControl) const;

  std::array<Kernels, 2> kernels_ = {};  // By Blend.
  int height_ = 0;
  bool filtered_ = false;
};

}  // namespace quobrin::mpeg4dsp
