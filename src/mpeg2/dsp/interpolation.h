// The prediction kernels of each way of decoding. At half width a vector addresses quarters of a decoded sample.
#pragma once

#include <array>

#include "common/cpu.h"
#include "common/dsp/half_pel.h"

namespace quobrin::mpeg2 {

inline constexpr int kPhaseCount = 8;

// At full width the upper horizontal bit belongs to the position, and the entries repeat.
constexpr int PhaseOf(int x, int y) { return (x & 3) | (y & 1) << 2; }

// The kernels for one width of block, by Blend and PhaseOf. Their rounding control must be 0.
using PhaseKernels = std::array<std::array<HalfPelKernels::Kernel, kPhaseCount>, 2>;

struct Interpolation {
  PhaseKernels luma;
  PhaseKernels chroma;
};

struct InterpolationKernels {
  explicit InterpolationKernels(SimdLevel level);

  // `copyOnly` drops the fractions of all vectors.
  const Interpolation& Get(bool halfWidth, bool copyOnly) const { return table_[halfWidth][copyOnly]; }

  // Fills in the half-width kernels that the half-sample ones do not cover, from a class template of <Blend, width,
  // horizontal quarter, vertical half> whose `Predict` is a kernel. Their vertical step rounds down, and so does the
  // horizontal one of quarter 2.
  template <template <Blend, int, int, bool> typename Family>
  void Install() {
    InstallBlend<Family, Blend::kPut>();
    InstallBlend<Family, Blend::kAverage>();
  }

 private:
  template <template <Blend, int, int, bool> typename Family, Blend kBlend>
  void InstallBlend() {
    auto& luma = table_[true][false].luma[static_cast<int>(kBlend)];
    auto& chroma = table_[true][false].chroma[static_cast<int>(kBlend)];
    InstallOddQuarters<Family, kBlend, 8>(luma);
    InstallOddQuarters<Family, kBlend, 4>(chroma);
    chroma[PhaseOf(2, 1)] = Family<kBlend, 4, 2, true>::Predict;
  }

  template <template <Blend, int, int, bool> typename Family, Blend kBlend, int kWidth>
  static void InstallOddQuarters(PhaseKernels::value_type& kernels) {
    kernels[PhaseOf(1, 0)] = Family<kBlend, kWidth, 1, false>::Predict;
    kernels[PhaseOf(3, 0)] = Family<kBlend, kWidth, 3, false>::Predict;
    kernels[PhaseOf(1, 1)] = Family<kBlend, kWidth, 1, true>::Predict;
    kernels[PhaseOf(3, 1)] = Family<kBlend, kWidth, 3, true>::Predict;
  }

  Interpolation table_[2][2];
};

void InstallSimdKernels(InterpolationKernels& kernels, SimdLevel level);

}  // namespace quobrin::mpeg2
