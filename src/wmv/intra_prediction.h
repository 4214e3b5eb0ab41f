// The prediction of an intra block's DC level, and of its first row or column of AC levels, from a neighbour.
#pragma once

#include <cstdint>

#include "wmv/block_rows.h"
#include "wmv/quantizer.h"

namespace quobrin::wmv {

// The levels that a block leaves for its neighbours. Both arrays begin with the DC level.
struct alignas(16) IntraPredStore {
  static constexpr IntraPredStore OfDc(int dc) { return {{static_cast<int16_t>(dc)}, {static_cast<int16_t>(dc)}}; }
  int dc() const { return row[0]; }

  int16_t row[8];
  int16_t column[8];
};

enum class PredDirection { kLeft, kTop };

struct IntraPrediction {
  const IntraPredStore* store;  // Valid until the next prediction.
  PredDirection direction;
};

// Remembers the intra blocks around the current one.
class IntraPredictor {
 public:
  explicit IntraPredictor(int mbCols) : stores_(mbCols), quants_(mbCols) {}

  // `defaultDc` stands in for neighbours that are missing or not intra.
  void BeginPicture(int defaultDc, PredDirection winsTies);
  void BeginRow(int mbY, bool seesRowAbove);

  bool IsIntra(BlockPosition block) const { return quants_[block].index != 0; }

  // From the side across which the DC levels change less.
  IntraPrediction ChooseDcPredictor(BlockPosition block) const;

  // From a side that the stream names. A neighbour that is inter gives the mean of its samples.
  IntraPrediction PredictDcFromPixels(BlockPosition block, PredDirection direction, const Planes& planes, int dcStep);

  // In WMV3 P and B pictures, where only intra neighbours count, and their quantizers may differ.
  IntraPrediction SelectIntraPredictor(BlockPosition block, const QuantEntry& quant);

  // Adds the prediction to the AC levels in `coefs` if asked to, keeps the result for later blocks, and dequantises.
  void Reconstruct(BlockPosition block, IntraPrediction prediction, int dcDiff, bool acPred, const QuantEntry& quant,
                   CoefBlock& coefs);

 private:
  struct BlockQuant {
    uint8_t index;  // 0 unless the block is intra.
    uint8_t dcStep;
  };

  const IntraPredStore& StoreOrDefault(BlockPosition block) const { return IsIntra(block) ? stores_[block] : default_; }
  int ScaledDc(BlockPosition block, const QuantEntry& quant) const;
  const IntraPredStore& ScaledStore(BlockPosition block, const QuantEntry& quant);

  BlockRows<IntraPredStore> stores_;
  BlockRows<BlockQuant> quants_;
  IntraPredStore default_{};
  IntraPredStore derived_{};
  int leftBias_ = 0;
};

}  // namespace quobrin::wmv
