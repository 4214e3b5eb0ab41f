// The filters across block edges: in-loop deblocking (SMPTE 421M 8.6) and overlap smoothing (8.5).
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/cpu.h"
#include "wmv/dsp/transform.h"

namespace quobrin::wmv {

enum class EdgeDirection { kHorizontal, kVertical };

// Deblocks one line of eight samples, `step` apart, of which `after` is the first beyond the edge. Returns whether the
// line passed the tests, even if it did not change.
bool FilterLine(uint8_t* after, ptrdiff_t step, int quant);

struct FilterKernels {
  // Deblocks two stretches of eight lines, `gap` bytes apart. `edge` is the first sample below or right of the edge.
  // Bit i of `segments` selects lines 4 * i to 4 * i + 3.
  using Deblock = void (*)(uint8_t* edge, ptrdiff_t stride, ptrdiff_t gap, int quant, unsigned segments);

  struct Deblockers {
    Deblock filterHEdge;
    Deblock filterVEdge;
  };

  explicit FilterKernels(SimdLevel level);

  // Fills the table from a class with the member template `Deblock` and the two overlap functions.
  template <typename Family>
  void Install() {
    using enum EdgeDirection;
    wmv2 = {Family::template Deblock<kHorizontal, false>, Family::template Deblock<kVertical, false>};
    vc1 = {Family::template Deblock<kHorizontal, true>, Family::template Deblock<kVertical, true>};
    overlapSmooth = Family::OverlapSmooth;
    overlapSmoothStore = Family::OverlapSmoothStore;
  }

  Deblockers wmv2;  // Every line decides for itself.
  Deblockers vc1;   // The third line of a segment must pass, too.

  // Smooths the edge between two blocks in place.
  void (*overlapSmooth)(SignedBlock& left, SignedBlock& right);
  // Writes `block` to `dst`. With a block above it, first smooths that edge and rewrites the two rows above `dst`.
  void (*overlapSmoothStore)(uint8_t* dst, ptrdiff_t stride, const SignedBlock* above, const SignedBlock& block);
};

void InstallSimdKernels(FilterKernels& kernels, SimdLevel level);

}  // namespace quobrin::wmv
