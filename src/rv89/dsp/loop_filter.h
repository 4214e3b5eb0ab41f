// The deblocking filters. One call filters an edge of sixteen lines: four segments, each the side of a 4x4 block.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "common/cpu.h"

namespace quobrin::rv89 {

// One byte per segment, the first in the lowest.
using PerSegment = uint32_t;

// Each half is the first sample after the edge in the first of eight lines. The halves of a luma edge adjoin; those of
// a chroma edge lie in the two planes.
using EdgeHalves = std::array<uint8_t*, 2>;

enum EdgeDirection { kVerticalEdge, kHorizontalEdge };

// A step across the edge of alphaLimits[k] or more ends the use of: the strong filter without limits, the strong
// filter, the filter of both sides, and that of one side.
using AlphaLimits = std::array<int16_t, 4>;

// "P" is the side before the edge and "Q" that after it.
struct EdgeStrength {
  PerSegment beta;  // How flat a side must be. 0 leaves the segment alone.
  PerSegment limitP;
  PerSegment limitQ;
  int strongBeta;  // Macroblock edges: how flat both sides must be for the strong filter.
  AlphaLimits alphaLimits;
};

// Rounding offsets of the strong filter, per line: for luma, then for chroma.
alignas(32) inline constexpr int16_t kDitherLeft[2][16] = {
    {64, 80, 32, 96, 48, 80, 64, 48, 80, 64, 80, 48, 96, 32, 80, 64},
    {64, 80, 32, 96, 80, 64, 80, 48, 64, 80, 32, 96, 80, 64, 80, 48}};
alignas(32) inline constexpr int16_t kDitherRight[2][16] = {
    {64, 48, 96, 32, 80, 48, 48, 64, 64, 64, 80, 48, 32, 96, 48, 64},
    {64, 48, 96, 32, 64, 64, 80, 48, 64, 48, 96, 32, 64, 64, 80, 48}};

// The macroblock-edge filters add the strong filter to the normal one.
enum EdgeKind { kNormalEdge, kLumaMbEdge, kChromaMbEdge };

// A kernel may store samples that it does not change, in any of the sixteen lines and up to four from the edge.
struct LoopFilterKernels {
  using Rv8Kernel = void (*)(EdgeHalves halves, ptrdiff_t stride, PerSegment limits);
  using Rv9Kernel = void (*)(EdgeHalves halves, ptrdiff_t stride, const EdgeStrength& strength);

  explicit LoopFilterKernels(SimdLevel level);

  // Fills the tables from a class template of <EdgeDirection> with the members `Rv8` and `Rv9<EdgeKind>`.
  template <template <EdgeDirection> typename Family>
  void Install() {
    InstallDirection<Family<kVerticalEdge>>(kVerticalEdge);
    InstallDirection<Family<kHorizontalEdge>>(kHorizontalEdge);
  }

  std::array<Rv8Kernel, 2> rv8;                 // By EdgeDirection.
  std::array<std::array<Rv9Kernel, 3>, 2> rv9;  // By EdgeDirection and EdgeKind.

 private:
  template <typename Filters>
  void InstallDirection(EdgeDirection direction) {
    rv8[direction] = Filters::Rv8;
    rv9[direction] = {Filters::template Rv9<kNormalEdge>, Filters::template Rv9<kLumaMbEdge>,
                      Filters::template Rv9<kChromaMbEdge>};
  }
};

void InstallSimdKernels(LoopFilterKernels& kernels, SimdLevel level);

}  // namespace quobrin::rv89
