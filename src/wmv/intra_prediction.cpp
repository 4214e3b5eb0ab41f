/*
 * Keeps the quantised edge levels and the quantizer of decoded intra blocks, and lends them to
 * later blocks as predictors. One pick per block returns a store, perhaps the shared derived_,
 * which Reconstruct must use before the next pick. An index of 0 marks a block as not intra, so
 * BeginRow has to clear a row before its blocks are decoded.
 */
#include "wmv/intra_prediction.h"

#include <algorithm>
#include <cstdlib>

namespace quobrin::wmv {
namespace {

// value * from / to, as SMPTE 421M 8.1.3.9 rounds it.
int DqScale(int value, int from, int to) {
  constexpr int kShift = 18;
  const uint32_t reciprocal = ((1 << kShift) + to / 2) / to;
  // The product is unsigned and wraps for a negative value; the cast restores the sign before the
  // shift. Halves round up: from 4 to 8, 10 gives 5, 1 gives 1 and -1 gives 0.
  return static_cast<int32_t>(value * from * reciprocal + (1 << (kShift - 1))) >> kShift;
}

int BlockMeanDc(const uint8_t* samples, ptrdiff_t stride, int dcStep) {
  int sum = 0;
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) sum += samples[y * stride + x];
  }
  // Eight times the mean is the scale of a DC coefficient: 64 samples of 128 give 1024, or level
  // 128 at a dcStep of 8.
  return ((sum + 4) >> 3) / dcStep;
}

// Written for the compiler to vectorise.
void Dequantize(CoefBlock& coefs, const QuantEntry& quant) {
  const auto step = static_cast<int16_t>(quant.step);
  const auto offset = static_cast<int16_t>(quant.offset);
  for (int16_t& level : coefs.values) {
    const int16_t up = level > 0 ? offset : int16_t{0};
    const int16_t down = level < 0 ? offset : int16_t{0};
    level = static_cast<int16_t>(level * step + up - down);
  }
}

}  // namespace

void IntraPredictor::BeginPicture(int defaultDc, PredDirection winsTies) {
  default_ = IntraPredStore::OfDc(defaultDc);
  // The bias turns the < of ChooseDcPredictor into <=, so equal differences pick the left.
  leftBias_ = winsTies == PredDirection::kLeft;
}

void IntraPredictor::BeginRow(int mbY, bool seesRowAbove) {
  for (const int plane : {kY, kCb, kCr}) {
    const int rows = plane == kY ? 2 : 1;
    // Without sight of the row above, its last block row is forgotten too: at mbY 3, luma clears
    // rows 5 to 7 instead of 6 and 7. The stores can stay, as they are not read while the index is
    // 0.
    const int firstForgotten = rows * mbY - (seesRowAbove ? 0 : 1);
    for (int y = firstForgotten; y < rows * (mbY + 1); ++y) {
      std::ranges::fill(quants_.RowOf({plane, 0, y}), BlockQuant{});
    }
  }
}

IntraPrediction IntraPredictor::ChooseDcPredictor(BlockPosition block) const {
  const IntraPredStore& left = StoreOrDefault(block.Left());
  const IntraPredStore& top = StoreOrDefault(block.Above());
  const int corner = StoreOrDefault(block.Above().Left()).dc();
  // A small step from corner to top means little change from left to right: corner 100, top 102
  // and left 120 pick the left.
  const bool fromLeft = std::abs(corner - top.dc()) < std::abs(corner - left.dc()) + leftBias_;
  return {fromLeft ? &left : &top, fromLeft ? PredDirection::kLeft : PredDirection::kTop};
}

IntraPrediction IntraPredictor::PredictDcFromPixels(BlockPosition block, PredDirection direction, const Planes& planes,
                                                    int dcStep) {
  const BlockPosition neighbour = direction == PredDirection::kLeft ? block.Left() : block.Above();
  // A block outside the picture has no samples to average, so it must not reach BlockMeanDc.
  if (neighbour.x < 0 || neighbour.y < 0 || IsIntra(neighbour)) return {&StoreOrDefault(neighbour), direction};
  derived_ = IntraPredStore::OfDc(BlockMeanDc(neighbour.In(planes), planes[block.plane].stride, dcStep));
  return {&derived_, direction};
}

IntraPrediction IntraPredictor::SelectIntraPredictor(BlockPosition block, const QuantEntry& quant) {
  const BlockPosition left = block.Left();
  const BlockPosition top = block.Above();
  if (!IsIntra(top) && !IsIntra(left)) return {&default_, PredDirection::kLeft};

  bool fromTop = IsIntra(top);
  if (fromTop && IsIntra(left)) {
    const int corner = IsIntra(top.Left()) ? ScaledDc(top.Left(), quant) : 0;
    // Levels compare only after scaling to the current quantizer. The < is strict, so a tie goes
    // to the left.
    fromTop = std::abs(corner - ScaledDc(left, quant)) < std::abs(corner - ScaledDc(top, quant));
  }
  return {&ScaledStore(fromTop ? top : left, quant), fromTop ? PredDirection::kTop : PredDirection::kLeft};
}

int IntraPredictor::ScaledDc(BlockPosition block, const QuantEntry& quant) const {
  const int dc = stores_[block].dc();
  const int dcStep = quants_[block].dcStep;
  return dcStep == quant.dcStep ? dc : DqScale(dc, dcStep, quant.dcStep);
}

const IntraPredStore& IntraPredictor::ScaledStore(BlockPosition block, const QuantEntry& quant) {
  const IntraPredStore& store = stores_[block];
  const int index = quants_[block].index;
  if (index == quant.index()) return store;

  // DC levels scale by the DC steps, AC levels by the quantizer indices.
  derived_ = IntraPredStore::OfDc(ScaledDc(block, quant));
  for (int k = 1; k < 8; ++k) {
    derived_.row[k] = static_cast<int16_t>(DqScale(store.row[k], index, quant.index()));
    derived_.column[k] = static_cast<int16_t>(DqScale(store.column[k], index, quant.index()));
  }
  return derived_;
}

void IntraPredictor::Reconstruct(BlockPosition block, IntraPrediction prediction, int dcDiff, bool acPred,
                                 const QuantEntry& quant, CoefBlock& coefs) {
  const IntraPredStore& from = *prediction.store;
  int16_t* const levels = coefs.values;
  if (acPred && prediction.direction == PredDirection::kTop) {
    for (int k = 1; k < 8; ++k) levels[CoefIndex(k, 0)] += from.row[k];
  } else if (acPred) {
    for (int k = 1; k < 8; ++k) levels[CoefIndex(0, k)] += from.column[k];
  }
  const auto dc = static_cast<int16_t>(from.dc() + dcDiff);

  IntraPredStore& own = stores_[block];
  // Taken after the AC prediction and before dequantising, as later blocks predict levels, not
  // coefficients.
  for (int k = 0; k < 8; ++k) own.row[k] = levels[CoefIndex(k, 0)];
  std::copy_n(levels, 8, own.column);
  own.row[0] = own.column[0] = dc;
  quants_[block] = {static_cast<uint8_t>(quant.index()), static_cast<uint8_t>(quant.dcStep)};

  Dequantize(coefs, quant);
  // Has to follow Dequantize, which scaled levels[0] by the AC step; the DC has its own step and
  // no offset.
  levels[0] = static_cast<int16_t>(dc * quant.dcStep);
}

}  // namespace quobrin::wmv
