// Motion compensation of whole macroblocks: plain, overlapped and from two pictures.
#pragma once

#include <array>

#include "common/dsp/half_pel.h"
#include "common/plane.h"
#include "rvg2/dsp/kernels.h"
#include "rvg2/frame.h"

namespace quobrin::rvg2 {

struct MacroblockPosition {
  int column;
  int row;
};

// Where the samples of one macroblock lie.
struct MacroblockView {
  static MacroblockView In(const Planes& planes, MacroblockPosition at) {
    const auto corner = [&](int component) {
      const int size = MacroblockSizeIn(component);
      return planes[component].At(at.column * size, at.row * size);
    };
    return {{corner(kY), corner(kCb), corner(kCr)}, planes[kY].stride, planes[kCb].stride};
  }

  ptrdiff_t Stride(int component) const { return component == kY ? lumaStride : chromaStride; }

  ptrdiff_t BlockStride(int block) const { return block < kLumaBlocks ? lumaStride : chromaStride; }
  uint8_t* Block(int block) const {
    if (block >= kLumaBlocks) return corners[block - kLumaBlocks + kCb];
    return corners[kY] + (block % 2 + block / 2 * lumaStride) * kBlockSize;
  }

  std::array<uint8_t*, kComponentCount> corners;
  ptrdiff_t lumaStride;
  ptrdiff_t chromaStride;
};

// A macroblock outside any picture.
struct MacroblockBuffer {
  MacroblockView View() { return {{luma, cb, cr}, kMacroblockSize, kBlockSize}; }

  alignas(32) uint8_t luma[kMacroblockSize * kMacroblockSize];
  uint8_t cb[kBlockSize * kBlockSize];
  uint8_t cr[kBlockSize * kBlockSize];
};

void CopyMacroblock(const MacroblockView& dst, const MacroblockView& src);

// A host that runs late can have the half samples of vectors ignored.
enum class Precision { kHalfSample, kWholeSample };

// The vectors of the neighbouring macroblocks that overlap a macroblock. Null stands for each block's own vector.
struct OverlapNeighbours {
  const Rvg2MacroblockVectors* left;
  const Rvg2MacroblockVectors* right;
  const Rvg2MacroblockVectors* above;
};

// Vectors may point anywhere: the reference's edges repeat without limit.
class MotionCompensator {
 public:
  explicit MotionCompensator(bool roundingControl) : roundingControl_(roundingControl) {}

  void Predict(const MacroblockView& dst, const Planes& reference, MacroblockPosition at, Vector vector,
               Precision precision = Precision::kHalfSample);
  void Predict(const MacroblockView& dst, const Planes& reference, MacroblockPosition at,
               const Rvg2MacroblockVectors& vectors, Precision precision);

  // H.263 annex F.
  void PredictOverlapped(const MacroblockView& dst, const Planes& reference, MacroblockPosition at,
                         const Rvg2MacroblockVectors& vectors, const OverlapNeighbours& near, Precision precision);

  // Averages a second prediction into `dst`.
  void Average(const MacroblockView& dst, const Planes& reference, MacroblockPosition at,
               const Rvg2MacroblockVectors& vectors, Precision precision);

  // The same for the B part of a PB macroblock, but only where the vectors stay within its P part (H.263 G.5).
  void AverageWithinMacroblock(const MacroblockView& dst, const Planes& pPicture, MacroblockPosition at,
                               const Rvg2MacroblockVectors& vectors);

 private:
  struct Area {
    int x, y, width, height;
  };

  void PredictArea(uint8_t* dst, ptrdiff_t stride, const Plane& reference, Area area, Vector vector,
                   Precision precision);
  void PredictChroma(const MacroblockView& dst, const Planes& reference, MacroblockPosition at, Vector vector,
                     Precision precision);
  // Both Predicts in one body, which the one with four vectors takes in without a call where they are alike.
  void PredictWhole(const MacroblockView& dst, const Planes& reference, MacroblockPosition at, Vector vector,
                    Precision precision);

  const HalfPelKernels& halfPel_ = BestKernels<HalfPelKernels>();
  const Rvg2KernelSet& kernels_ = BestKernels<Rvg2KernelSet>();
  const int roundingControl_;
  EdgeBuffer edge_;
};

}  // namespace quobrin::rvg2
