// The deblocking filter in the coding loop (H.263 annex J).
#pragma once

#include <vector>

#include "rvg2/frame.h"
#include "rvg2/tables.h"

namespace quobrin::rvg2 {

class Deblocker {
 public:
  explicit Deblocker(const StrengthTable& strengths) : lumaStrengths_(strengths) {}

  // Filters `planes` by the quantisers of `frame`. An edge between two macroblocks that are not coded is left alone if
  // `defaultQuant` is 0, and otherwise filtered like the edge before it.
  void Deblock(const Planes& planes, const Rvg2Frame& frame, int defaultQuant);

 private:
  template <int kBlocksPerSide>
  void FindStrengths(const Rvg2Frame& frame, const StrengthTable& strengths, int defaultQuant);
  void DeblockPlane(const Plane& plane) const;

  const StrengthTable& lumaStrengths_;
  // Of each block's upper and left edge, in the plane at hand.
  std::vector<uint8_t> upperEdges_;
  std::vector<uint8_t> leftEdges_;
};

}  // namespace quobrin::rvg2
