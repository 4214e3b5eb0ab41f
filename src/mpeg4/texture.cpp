/*
 * Reads the coefficients of a macroblock, dequantises them and leaves them in one reused Texture,
 * ready for the inverse DCT. The constructor picks the reader functions for the VOP's code tables
 * and quantisation method, and intra blocks also go through DC and AC prediction from their
 * neighbours. Readers store only the coefficients they meet, so the blocks must be zero before
 * each macroblock. The dcOnly set tells the transform which blocks have nothing but a DC.
 */
#include "mpeg4/texture.h"

#include <algorithm>
#include <cstdlib>
#include <numeric>

#include "common/h263_syntax.h"
#include "mpeg4/coefficient_codes.h"

namespace quobrin::mpeg4 {
namespace {

using mpeg4dsp::kEdgeIndex;
using mpeg4dsp::kGreyDc;

// ISO/IEC 14496-2 7.4.4, for all but the DC of an intra block.
template <bool kMatrix, bool kIntra>
struct Dequantiser {
  // The magnitude is not 0.
  QUOBRIN_ALWAYS_INLINE int16_t operator()(int position, int magnitude, bool negative) const {
    // With magnitude 3, quantiser 5 and a matrix entry of 16, an inter block gives (7 * 5 * 16) >>
    // 4 = 35 and an intra one (6 * 5 * 16) >> 4 = 30. Without a matrix the result is 30 + 5 = 35.
    // An even quantiser adds one less than itself, so 6 gives 36 + 5 = 41.
    const int value = kMatrix ? ((2 * magnitude + !kIntra) * quantiser * matrix[position]) >> 4
                              : 2 * quantiser * magnitude + ((quantiser - 1) | 1);
    // The negative range reaches one further than the positive one, hence the bool in the sum.
    return static_cast<int16_t>(NegateIf(negative, std::min(value, kMaxCoefficient + negative)));
  }

  int quantiser;
  const QuantMatrix& matrix;
};

// Makes the sum of a block odd, so that no result of the inverse DCT lies halfway between two samples. `sum` need only
// be right in its lowest bit. Tells whether it changed the block.
bool ControlMismatch(CoefficientBlock& block, int sum) {
  // A sum of 10 flips the lowest bit of the last coefficient, and a sum of 11 leaves it alone.
  block.back() ^= ~sum & 1;
  return (sum & 1) == 0;
}

}  // namespace

bool ReadDcDifferential(BitReader& bits, int block, int16_t& differential) {
  constexpr int kLargestWithoutMarker = 8;
  // The size is the number of bits in the differential, and 0 means a differential of 0 with no
  // more bits.
  const int size = (block < 4 ? kVlcFor<kLumaDcSizeCodes, 7> : kVlcFor<kChromaDcSizeCodes, 7>).Read(bits);
  if (size == kInvalidCode) return false;
  differential = static_cast<int16_t>(size == 0 ? 0 : ReadDifferential(bits, size));
  // Larger sizes are followed by a marker bit, which must be set.
  return size <= kLargestWithoutMarker || bits.ReadFlag();
}

TextureReader::TextureReader(const Vop& vop)
    : layer_(vop.layer), alternateScan_(vop.header.alternateVerticalScan), neighbourhood_(vop.picture->intraRows) {
  // B-VOPs use the ordinary codes even in a layer with reversible ones.
  const bool reversible = layer_.reversibleVlc && vop.header.type != VopType::kB;
  layer_.matrixQuantisation ? ChooseReaders<true>(reversible) : ChooseReaders<false>(reversible);
}

template <bool kMatrix>
void TextureReader::ChooseReaders(bool reversible) {
  readInter_ = reversible ? &TextureReader::ReadInterBlocks<ReversibleCode<kReversibleInterCodes>, kMatrix>
                          : &TextureReader::ReadInterBlocks<TcoefCode<kTcoefCodes>, kMatrix>;
  readIntraBlock_ = reversible ? &TextureReader::ReadIntraBlock<ReversibleCode<kReversibleIntraCodes>, kMatrix>
                               : &TextureReader::ReadIntraBlock<TcoefCode<kIntraTcoefCodes>, kMatrix>;
}

template <typename Code, bool kMatrix>
bool TextureReader::ReadInterBlocks(BitReader& source, BlockSet pattern, int quantiser) {
  const Dequantiser<kMatrix, false> dequantise = {quantiser, layer_.interMatrix};
  const Scan& scan = alternateScan_ ? kAlternateVerticalScan : kZigzagScan;
  // The loop works on a copy, which has to be written back after it or the caller would read the
  // same bits again.
  BitReader bits = source;
  BlockSet dcOnly = 0;
  int last = 0;
  while (pattern != 0 && last >= 0) {
    const int block = FirstBlockOf(pattern);
    pattern ^= BlockBit(block);
    CoefficientBlock& coefficients = texture_.blocks[block];
    int sum = 0;
    last = ReadCoefficients<Code>(bits, scan, 0, [&](int position, int magnitude, bool negative) {
      sum += coefficients[position] = dequantise(position, magnitude, negative);
    });
    const bool changed = kMatrix && ControlMismatch(coefficients, sum);
    // The block is DC only if its last coefficient is at index 0 and mismatch control has not
    // altered the one at the far corner.
    dcOnly |= last == 0 && !changed ? BlockBit(block) : 0;
  }
  source = bits;
  texture_.dcOnly = dcOnly;
  return last >= 0;
}

Texture* TextureReader::ReadIntra(BitReader& bits, const MacroblockHeader& header, const DcDifferentials* differentials,
                                  Position position, int packetStart) {
  neighbourhood_.Enter(position, header.quantiser, packetStart);
  texture_.dcOnly = 0;
  for (int block = 0; block < kBlocksPerMacroblock; ++block) {
    IntraEdges& edges = neighbourhood_.StartBlock(block);
    // The DC differential comes from the partition record, from the bits just ahead of the block
    // or, without dcByVlc, along with the other coefficients.
    if (header.dcByVlc && differentials) edges.Row(0) = (*differentials)[block];
    if (header.dcByVlc && !differentials && !ReadDcDifferential(bits, block, edges.Row(0))) return Discard();
    if (!(this->*readIntraBlock_)(bits, header, block, neighbourhood_.Around(block), edges)) return Discard();
  }
  return &texture_;
}

// `edges` comes with the DC differential, if that has been read, and is otherwise zero.
template <typename Code, bool kMatrix>
bool TextureReader::ReadIntraBlock(BitReader& source, const MacroblockHeader& header, int block,
                                   const Surroundings& around, IntraEdges& edges) {
  const Dequantiser<kMatrix, true> dequantise = {header.quantiser, layer_.intraMatrix};
  CoefficientBlock& coefficients = texture_.blocks[block];
  const int corner = around.aboveLeft.DcOr(kGreyDc);
  // Predicts across the smaller gradient. With left and corner at 1000 and above at 1200, the
  // differences are 0 and 200, so the prediction comes from above. A missing neighbour counts as
  // grey.
  const bool fromAbove = std::abs(around.left.DcOr(kGreyDc) - corner) < std::abs(corner - around.above.DcOr(kGreyDc));
  const auto& predictor = fromAbove ? around.above : around.left;

  int last = 0;
  if (header.pattern & BlockBit(block)) {
    const Scan& predictedScan = fromAbove ? kAlternateHorizontalScan : kAlternateVerticalScan;
    // The VOP's alternate scan overrides the one that goes with the prediction direction.
    const Scan& scan = alternateScan_ ? kAlternateVerticalScan : header.acPrediction ? predictedScan : kZigzagScan;
    BitReader bits = source;
    // Used as a number, dcByVlc starts the scan at index 1 if the DC has been read already, and at
    // 0 otherwise.
    last = ReadCoefficients<Code>(bits, scan, header.dcByVlc, [&](int position, int magnitude, bool negative) {
      coefficients[position] = dequantise(position, magnitude, negative);
      // Neighbours predict from levels, not from dequantised values, so the level is kept as well.
      edges.levels[kEdgeIndex[position]] = static_cast<int16_t>(NegateIf(negative, magnitude));
    });
    source = bits;
    if (last < 0) return false;
  }
  bool dcOnly = last == 0;

  if (header.acPrediction && predictor.edges) {
    for (int i = 1; i < 8; ++i) {
      // Prediction from above covers the first row, positions 1 to 7, and from the left the first
      // column, 8 to 56.
      const int position = fromAbove ? i : 8 * i;
      int predicted = predictor.edges->levels[kEdgeIndex[position]];
      if (predicted == 0) continue;
      if (predictor.quantiser != header.quantiser) {
        // Rescales the level to this block's quantiser: a 5 made with quantiser 8 becomes 40 / 10
        // = 4 under 10.
        predicted = DivideRoundingToNearest(predicted * predictor.quantiser, int{header.quantiser});
      }
      int16_t& level = edges.levels[kEdgeIndex[position]];
      level = ClipCoefficient(level + predicted);
      // The coefficient is made anew from the summed level. A sum of 0 is kept apart because the
      // dequantiser needs a magnitude above 0.
      coefficients[position] = level == 0 ? 0 : dequantise(position, std::abs(level), level < 0);
      dcOnly = false;
    }
  }

  const int scaler = mpeg4dsp::DcScaler(header.quantiser, block);
  // The row entry changes from a differential to the full DC, which later blocks predict from. A
  // predictor of 1000, a scaler of 8 and a differential of 3 give (125 + 3) * 8 = 1024.
  edges.Row(0) = coefficients[0] =
      ClipCoefficient((DivideRoundingToNearest(predictor.DcOr(kGreyDc), scaler) + edges.Row(0)) * scaler);
  // Has to follow both predictions, since the sum must cover the final coefficients.
  if (kMatrix && ControlMismatch(coefficients, std::reduce(coefficients.begin(), coefficients.end(), 0))) {
    dcOnly = false;
  }
  if (dcOnly) texture_.dcOnly |= BlockBit(block);
  return true;
}

Texture* TextureReader::Discard() {
  // Clears whatever a failed macroblock left in the blocks, which would otherwise show up in the
  // next one.
  texture_ = {};
  return nullptr;
}

}  // namespace quobrin::mpeg4
