// An intra block whose first row or column may be predicted from a neighbour's, before dequantisation.
#pragma once

#include <algorithm>

#include "common/scans.h"
#include "h263/picture_builder.h"

namespace quobrin::h263 {

enum class AcPrediction { kNone, kFromAbove, kFromLeft };

// `dequantise` turns a signed level into a coefficient.
template <typename Dequantise>
class IntraBlock {
 public:
  IntraBlock(CoefficientBlock& coefficients, IntraEdges& edges, AcPrediction prediction, Dequantise dequantise)
      : coefficients_(coefficients),
        edges_(edges),
        prediction_(prediction),
        scan_(prediction == AcPrediction::kNone        ? kZigzagScan
              : prediction == AcPrediction::kFromAbove ? kAlternateHorizontalScan
                                                       : kAlternateVerticalScan),
        dequantise_(dequantise) {}

  // `place` counts along the scan that goes with the prediction.
  QUOBRIN_ALWAYS_INLINE void SetLevel(int place, int level) {
    Store(scan_[place], level);
    last_ = std::max(last_, place);
  }

  // After the levels. An unavailable neighbour adds nothing.
  void PredictAc(const IntraNeighbourhood::Surroundings& around) {
    const bool fromAbove = prediction_ == AcPrediction::kFromAbove;
    const IntraEdges* const neighbour = fromAbove ? around.above.edges : around.left.edges;
    if (prediction_ == AcPrediction::kNone || !neighbour) return;
    for (int i = 1; i < 8; ++i) {
      const int position = fromAbove ? i : 8 * i;
      const int edge = mpeg4dsp::kEdgeIndex[position];
      if (neighbour->levels[edge] == 0) continue;
      Store(position, SaturateToInt16(edges_.levels[edge] + neighbour->levels[edge]));
      last_ = static_cast<int>(scan_.size()) - 1;
    }
  }

  // The last place of the scan that may not be zero.
  int last() const { return last_; }

 private:
  QUOBRIN_ALWAYS_INLINE void Store(int position, int level) {
    edges_.levels[mpeg4dsp::kEdgeIndex[position]] = static_cast<int16_t>(level);
    coefficients_[position] = dequantise_(level);
  }

  CoefficientBlock& coefficients_;
  IntraEdges& edges_;
  const AcPrediction prediction_;
  const Scan& scan_;
  const Dequantise dequantise_;
  int last_ = 0;
};

}  // namespace quobrin::h263
