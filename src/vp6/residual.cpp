/*
 * Reads the coefficients of a macroblock's six blocks and scales them by the quantiser's factors.
 * For each block, Decode reads a DC difference, adds a prediction from the neighbours, and lets
 * ReadAcTokens read the rest. The contexts in left_ and above_ both select the DC model and supply
 * the prediction, so they must be updated before the next block is read. BeginFrame has to run
 * first, as it sets the factors and clears the predictions of the last frame.
 */
#include "vp6/residual.h"

#include <algorithm>

#include "vp6/tables.h"

namespace quobrin::vp6 {
namespace {

// Blocks share slots so that they find each other: block 1 has block 0 on its left, and block 2
// has it above.
constexpr int kVp6BlockToContext[kBlocksPerMacroblock] = {0, 0, 1, 1, 2, 3};
constexpr int kBlockToAboveContext[kBlocksPerMacroblock] = {0, 1, 0, 1, 2, 3};

// The token tree. Each node is named for what a 1 bit means.
enum TokenNode {
  // The values index a TokenModel, so their order must match that of the probability tables.
  kNotZero,
  kNotEndOfBlock,
  kAboveOne,
  kAboveFour,
  kAboveTwo,
  kFour,
  kAboveCategory1,
  kCategory1,
  kAboveCategory3,
  kCategory3,
  kCategory5,
};

// Which token came before: it selects the model of the next.
enum PrecedingToken { kAfterZero, kAfterOne, kAfterLarger };

QUOBRIN_ALWAYS_INLINE int ReadMagnitudeAboveOne(Vp6RangeDecoder& coder, const TokenModel& model) {
  // This branch covers 2, 3 and 4; larger values take a category with a bias and extra bits.
  if (!coder.ReadBool(model[kAboveFour])) return coder.ReadBool(model[kAboveTwo]) ? 3 + coder.ReadBit(model[kFour]) : 2;

  int category = 0;
  if (!coder.ReadBool(model[kAboveCategory1])) {
    category = coder.ReadBit(model[kCategory1]);
  } else {
    const int high = coder.ReadBit(model[kAboveCategory3]);
    category = 2 + 2 * high + coder.ReadBit(model[high ? kCategory5 : kCategory3]);
  }
  int magnitude = kVp6CoeffBias[category];
  // The table holds the index of the highest bit, so an entry of 2 means three extra bits.
  for (int bit = kVp6CoeffBitLength[category]; bit >= 0; --bit) {
    magnitude += coder.ReadBit(kVp6CoeffParseProbs[category][bit]) << bit;
  }
  return magnitude;
}

// A coefficient that is known not to be zero.
QUOBRIN_ALWAYS_INLINE int ReadValue(Vp6RangeDecoder& coder, const TokenModel& model, PrecedingToken& token) {
  int magnitude = 1;
  // Handed back to the caller, since it selects the model for the next coefficient.
  token = kAfterOne;
  if (coder.ReadBool(model[kAboveOne])) {
    magnitude = ReadMagnitudeAboveOne(coder, model);
    token = kAfterLarger;
  }
  return NegateIf(coder.ReadBoolHalf(), magnitude);
}

// 1 to 72.
QUOBRIN_ALWAYS_INLINE int ReadZeroRun(Vp6RangeDecoder& coder, const uint8_t (&model)[14]) {
  const auto readFourWays = [&](const uint8_t* nodes) __attribute__((always_inline)) {
    const int high = coder.ReadBit(nodes[0]);
    return 2 * high + coder.ReadBit(nodes[1 + high]);
  };
  // Nodes 0 to 3 serve runs of 1 to 4, nodes 4 to 7 runs of 5 to 8, and the rest longer ones,
  // lowest bit first: a single 1 bit at the start makes 10.
  if (!coder.ReadBool(model[0])) return 1 + readFourWays(&model[1]);
  if (!coder.ReadBool(model[4])) return 5 + readFourWays(&model[5]);
  int run = 9;
  for (int bit = 0; bit < 6; ++bit) run += coder.ReadBit(model[8 + bit]) << bit;
  return run;
}

// Returns whether any coefficient was stored.
QUOBRIN_ALWAYS_INLINE bool ReadAcTokens(Vp6RangeDecoder& coder, const Vp6Models& models, const PlaneModel& plane,
                                        PrecedingToken token, int factor, TransposedBlock& block) {
  constexpr int kSecondRunGroup = 6;
  bool stored = false;
  for (int i = 1; i < 64; ++i) {
    const TokenModel* model = &plane.ac[token][kVp6CoeffGroups[i]];
    if (!coder.ReadBool((*model)[kNotZero])) {
      if (!coder.ReadBool((*model)[kNotEndOfBlock])) break;
      // A coefficient always follows a run.
      i += ReadZeroRun(coder, models.zeroRuns[i >= kSecondRunGroup]);
      // A run of 4 at position 3 leaves 3 to 6 zero and puts the next coefficient at 7. A run can
      // also reach past the block, and then nothing more is stored.
      if (i >= 64) break;
      // No kNotZero bit is read for this coefficient, but its magnitude needs the model of the new
      // position after a zero.
      model = &plane.ac[kAfterZero][kVp6CoeffGroups[i]];
    }
    // Zeros are not written, so their entries keep what the block held before the call.
    block.values[models.scan[i]] = static_cast<int16_t>(ReadValue(coder, *model, token) * factor);
    stored = true;
  }
  return stored;
}

}  // namespace

void ResidualDecoder::BeginFrame(int quantiser) {
  std::fill(above_.begin(), above_.end(), Edge());
  for (const Component plane : {kY, kCb, kCr}) std::fill_n(latestDc_[plane], kReferenceCount, 0);
  // Chroma in intra blocks starts from 128 where no neighbour can predict it; the other
  // predictions start from 0.
  latestDc_[kCb][kIntra] = latestDc_[kCr][kIntra] = 128;
  dcFactor_ = 4 * kVp6DcDequant[quantiser];
  acFactor_ = 4 * kVp6AcDequant[quantiser];
}

void ResidualDecoder::Decode(Vp6RangeDecoder& sharedCoder, const Vp6Models& models, int column, Reference reference,
                             MacroblockResidual& residual) {
  Vp6RangeDecoder coder = sharedCoder;
  Edge& aboveEdge = above_[column];
  for (int block = 0; block < kBlocksPerMacroblock; ++block) {
    Vp6BlockContext& left = left_[kVp6BlockToContext[block]];
    Vp6BlockContext& above = aboveEdge[kBlockToAboveContext[block]];
    const PlaneModel& plane = models.planes[block >= kLumaBlocks];

    const TokenModel& dcModel = plane.dcInContext[left.dcCoded + above.dcCoded];
    PrecedingToken token = kAfterZero;
    // Without a difference, `token` stays kAfterZero for the first AC coefficient.
    const int difference = coder.ReadBool(dcModel[kNotZero]) ? ReadValue(coder, dcModel, token) : 0;

    int16_t& latest = latestDc_[kVp6BlockToPlane[block]][reference];
    // With neighbours of 10 and 13 and a difference of -4, this gives 11 - 4 = 7.
    latest = static_cast<int16_t>(difference + PredictDc(left, above, reference, latest));
    // `dcCoded` tells whether a difference was sent, not whether the DC is other than zero. The DC
    // is kept unscaled, as later predictions need it.
    left = above = {.dcCoded = difference != 0, .reference = reference, .dc = latest};

    residual.dc[block] = static_cast<int16_t>(latest * dcFactor_);
    residual.hasAc[block] = ReadAcTokens(coder, models, plane, token, acFactor_, residual.blocks[block]);
  }
  // Without this, the next reader would start again at the bits just consumed.
  sharedCoder = coder;
}

// Only blocks with the same reference count.
int ResidualDecoder::PredictDc(Vp6BlockContext left, Vp6BlockContext above, Reference reference, int latest) {
  // If neither neighbour matches, the last DC decoded for this plane and reference serves,
  // wherever its block was.
  if (above.reference != reference) return left.reference == reference ? left.dc : latest;
  // The division rounds toward zero, so -5 and 2 give -1.
  return left.reference == reference ? (left.dc + above.dc) / 2 : above.dc;
}

}  // namespace quobrin::vp6
