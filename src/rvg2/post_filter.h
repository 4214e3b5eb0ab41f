// The smoothing that every picture gets on its way to the host. References are not affected.
#pragma once

#include <span>

#include "common/memory.h"
#include "common/plane.h"

namespace quobrin::rvg2 {

// How coarsely each macroblock was coded.
struct QuantMap {
  std::span<const uint8_t> quants;  // A macroblock with 0 is smoothed like the last coded one on the way to it.
  int columns;
  int defaultQuant;  // For those before the first coded one.
};

class Rvg2PostFilter {
 public:
  // `source` has whole macroblocks and a margin; `destination` may be any top left part of it, from 32x32 up.
  void Smooth(const Planes& destination, const Planes& source, const QuantMap& map);

 private:
  void SmoothPlane(const Plane& destination, const Plane& source, const QuantMap& map, int lastQuant);

  // The horizontally smoothed lines around one row of macroblocks.
  AlignedBuffer<uint8_t> window_;
};

}  // namespace quobrin::rvg2
