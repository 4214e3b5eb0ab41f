/*
 * Restores an intra block's coefficients by adding what its neighbours predict to the decoded
 * residual. The finished first row and column are then stored for the blocks below and to the
 * right, so blocks must arrive in coding order.
 */
#include "rvg2/advanced_intra.h"

#include <algorithm>

#include "common/h263_syntax.h"

namespace quobrin::rvg2 {
namespace {

constexpr int kGreyDc = 1024;

// The mean of two neighbours rounds down: 1001 and 1004 give 1002. With neither, the prediction is
// kGreyDc.
int PredictDc(const int16_t* above, const int16_t* left) {
  if (above && left) return (*above + *left) >> 1;
  return above ? *above : left ? *left : kGreyDc;
}

}  // namespace

std::span<const Rvg2CoefficientEntry> AdvancedIntraPredictor::Predict(const Context& context, int block,
                                                                      std::span<const Rvg2CoefficientEntry> residual) {
  const bool luma = block < kLumaBlocks;
  // Luma blocks 0 and 2 share a slot, so block 2 reads what block 0 left and then leaves its own
  // line for the macroblock below. Cb, block 4, uses slot 2 and Cr slot 3.
  Line& above = above_[context.column][luma ? block % 2 : block - 2];
  Line& left = left_[luma ? block / 2 : block - 2];
  // Luma blocks 2 and 3 have their upper neighbour in this same macroblock, whatever lies above
  // it.
  const bool fromAbove =
      context.direction != IntraDirection::kHorizontal && (context.intraAbove || (luma && block >= 2));
  const bool fromLeft =
      context.direction != IntraDirection::kVertical && (context.intraLeft || (luma && block % 2 == 1));

  Line row{};
  Line column{};
  size_t count = 0;
  for (const Rvg2CoefficientEntry entry : residual) {
    if (entry.Row() == 0) {
      row[entry.Column()] = entry.level;
    } else if (entry.Column() == 0) {
      column[entry.Row()] = entry.level;
    } else {
      predicted_[count++] = entry;
    }
  }

  const auto addAc = [](Line& line, const Line& neighbour) {
    for (int i = 1; i < kBlockSize; ++i) line[i] = ClipCoefficient(line[i] + neighbour[i]);
  };
  // Only a directed prediction adds AC coefficients; otherwise the neighbours contribute to the DC
  // alone.
  if (fromAbove && context.direction == IntraDirection::kVertical) addAc(row, above);
  if (fromLeft && context.direction == IntraDirection::kHorizontal) addAc(column, left);

  // An odd DC keeps the transform's results away from halves, which decoders would round differently.
  const int dc = row[0] + PredictDc(fromAbove ? above.data() : nullptr, fromLeft ? left.data() : nullptr);
  // A sum of 1000 becomes 1001, and a negative one becomes 0.
  row[0] = column[0] = static_cast<int16_t>(std::clamp(dc | 1, 0, kMaxCoefficient));
  above = row;
  left = column;

  // The DC is listed even when it is zero, which keeps the answer from being empty. The list is
  // not in scan order: the inner coefficients come first.
  predicted_[count++] = {row[0], 0};
  for (int i = 1; i < kBlockSize; ++i) {
    if (row[i] != 0) predicted_[count++] = {row[i], Rvg2CoefficientEntry::PositionOf(0, i)};
    if (column[i] != 0) predicted_[count++] = {column[i], Rvg2CoefficientEntry::PositionOf(i, 0)};
  }
  return {predicted_.data(), count};
}

}  // namespace quobrin::rvg2
