// The second of a picture's two passes: prediction and residual, macroblock by macroblock.
#pragma once

#include <optional>
#include <span>

#include "rvg2/frame.h"
#include "rvg2/motion.h"
#include "rvg2/prediction.h"

namespace quobrin::rvg2 {

// What the host's effort level switches off.
struct Rvg2EffortFlags {
  Precision b = Precision::kHalfSample;
  Precision p = Precision::kHalfSample;
};

// The pictures that one coded picture reads and writes, all of its size. Those that its type does not use are null.
struct ReconstructionPictures {
  const Planes* forward = nullptr;  // An I picture may lack it too; its missing macroblocks then stay as they are.
  const Planes* upward = nullptr;
  const Planes* p = nullptr;  // Written, except by a B picture, whose backward reference it is.
  const Planes* b = nullptr;
  std::optional<DirectScaler> direct;     // With `b`.
  std::span<const Macroblock> colocated;  // Those of `p`, for a B picture.
};

void Rvg2ReconstructMacroblocks(const Rvg2Frame& frame, const Rvg2CoefficientEntry* coefficients,
                                const ReconstructionPictures& pictures, Rvg2EffortFlags effort);

}  // namespace quobrin::rvg2
