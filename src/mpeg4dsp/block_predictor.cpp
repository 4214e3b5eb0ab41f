/*
 * Chooses the kernels for one block size when a predictor is built, so that a prediction only has
 * to index them by blend and phase. The call operator uses the half-sample kernels for whole
 * positions and in half-sample mode. Otherwise it takes the combined kernel if there is one, or
 * else RunPasses, which filters across and then down.
 */
#include "mpeg4dsp/block_predictor.h"

namespace quobrin::mpeg4dsp {

BlockPredictor::BlockPredictor(Interpolation interpolation, int width, int height)
    : height_(height), filtered_(interpolation != Interpolation::kHalfPel) {
  const auto filterAlong = [interpolation](int side) {
    return interpolation == Interpolation::kQpel && side >= 8 ? Filter::kEightTap : Filter::kBilinear;
  };
  for (const Blend blend : {Blend::kPut, Blend::kAverage}) {
    Kernels& kernels = kernels_[static_cast<int>(blend)];
    for (const HalfPelPhase phase : {kFullPel, kHalfPelH, kHalfPelV, kHalfPelHV}) {
      kernels.halfPel[phase] = BestKernels<HalfPelKernels>().Get(blend, width, phase);
    }
    // In kQpel, 4x4 is bilinear both ways, 4x8 has eight taps only down its columns, and 8x8 has
    // them both ways. Sizes such as 16x16 or 8x4 match no case, so `block` stays null, which sends
    // them to RunPasses.
    if (filterAlong(std::max(width, height)) == Filter::kBilinear) {
      kernels.block = BestKernels<FilterKernels>().GetBilinear(blend, width);
    } else if (filterAlong(width) == Filter::kBilinear && height == 8) {
      kernels.block = BestKernels<FilterKernels>().GetScaledQpel(blend);
    } else if (width == 8 && filterAlong(height) == Filter::kEightTap) {
      kernels.block = BestKernels<FilterKernels>().GetQpel8(blend);
    }
    kernels.horizontal = BestKernels<FilterKernels>().Get(filterAlong(width), Direction::kHorizontal, blend, width);
    kernels.vertical = BestKernels<FilterKernels>().Get(filterAlong(height), Direction::kVertical, blend, width);
  }
}

void BlockPredictor::RunPasses(const Kernels& kernels, uint8_t* dst, ptrdiff_t dstStride, const uint8_t* src,
                               ptrdiff_t srcStride, Phase phase, int roundingControl) const {
  if (phase.y == 0) return kernels.horizontal(dst, dstStride, src, srcStride, height_, phase.x, roundingControl);
  if (phase.x == 0) return kernels.vertical(dst, dstStride, src, srcStride, height_, phase.y, roundingControl);

  constexpr int kMaxSize = 16;
  alignas(kMaxSize) uint8_t rows[(kMaxSize + 1) * kMaxSize];
  // The first pass must put even if the block is averaged, because `rows` is uninitialised; only
  // the second pass blends with dst.
  const FilterKernels::Pass firstPass = kernels_[static_cast<int>(Blend::kPut)].horizontal;
  firstPass(rows, kMaxSize, src, srcStride, height_ + 1, phase.x, roundingControl);
  kernels.vertical(dst, dstStride, rows, kMaxSize, height_, phase.y, roundingControl);
}

}  // namespace quobrin::mpeg4dsp
