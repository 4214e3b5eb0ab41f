// The smoothing that every picture gets on its way to the host. References are not affected.
#pragma once

#include <span>
#include <vector>

#include "common/memory.h"
#include "common/plane.h"
#include "rvg2/dsp/kernels.h"

namespace quobrin::rvg2 {

// How coarsely each macroblock was coded.
struct QuantMap {
  std::span<const uint8_t> quants;  // A macroblock with 0 is smoothed like the last coded one on the way to it.
  int columns;
  int defaultQuant;  // For those before the first coded one.
};

// The coded quantisers of one row of macroblocks.
struct RowQuants {
  uint8_t lowest = 0;  // 0 if there are none.
  uint8_t highest = 0;
  uint8_t last = 0;
  bool leadingGap = false;  // The row begins with a macroblock without one.
};

class Rvg2PostFilter {
 public:
  // `source` has whole macroblocks and a margin; `destination` may be any top left part of it, from 32x32 up.
  void Smooth(const Planes& destination, const Planes& source, const QuantMap& map);

 private:
  void SmoothPlane(const Plane& destination, const Plane& source, const QuantMap& map, int lastQuant);

  std::vector<RowQuants> rows_;
  // The horizontally smoothed lines around one row of macroblocks.
  AlignedBuffer<uint8_t> window_;
  SmoothingCarry carry_;
};

}  // namespace quobrin::rvg2
