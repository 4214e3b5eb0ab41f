// The prediction of coefficients in advanced intra coding (H.263 annex I).
#pragma once

#include <array>
#include <span>

#include "rvg2/macroblock.h"
#include "rvg2/open_params.h"

namespace quobrin::rvg2 {

// Remembers the first row and column of coefficients of the intra blocks above and to the left.
class AdvancedIntraPredictor {
 public:
  struct Context {
    int column;
    IntraDirection direction;
    bool intraLeft;  // Whether these macroblocks are intra and in the same slice.
    bool intraAbove;
  };

  // Call it for a macroblock's six blocks in turn. The answer is never empty, and is valid until the next call.
  std::span<const Rvg2CoefficientEntry> Predict(const Context& context, int block,
                                                std::span<const Rvg2CoefficientEntry> residual);

 private:
  using Line = std::array<int16_t, kBlockSize>;
  // Two of luma, then Cb and Cr.
  using MacroblockSide = std::array<Line, 4>;

  // Only lines that an earlier block wrote are read.
  std::array<MacroblockSide, PictureSize::kMaxWidth / kMacroblockSize> above_;
  MacroblockSide left_;
  std::array<Rvg2CoefficientEntry, kBlockCoefficients> predicted_;
};

}  // namespace quobrin::rvg2
