#include "mpeg4/texture.h"

#include <algorithm>
#include <cstdlib>
#include <numeric>

#include "common/h263_codes.h"
#include "mpeg4/coefficient_codes.h"

namespace quobrin::mpeg4 {
namespace {

constexpr int kMaxCoefficient = 2047;

int16_t SaturateCoefficient(int value) {
  return static_cast<int16_t>(std::clamp(value, -kMaxCoefficient - 1, kMaxCoefficient));
}

// ISO/IEC 14496-2 7.4.4, for all but the DC of an intra block.
template <bool kMatrix, bool kIntra>
struct Dequantiser {
  // The magnitude is not 0.
  QUOBRIN_ALWAYS_INLINE int16_t operator()(int position, int magnitude, bool negative) const {
    const int value = kMatrix ? ((2 * magnitude + !kIntra) * quantiser * matrix[position]) >> 4
                              : 2 * quantiser * magnitude + ((quantiser - 1) | 1);
    return static_cast<int16_t>(NegateIf(negative, std::min(value, kMaxCoefficient + negative)));
  }

  int quantiser;
  const QuantMatrix& matrix;
};

// Makes the sum of a block odd, so that no result of the inverse DCT lies halfway between two samples. `sum` need only
// be right in its lowest bit. Tells whether it changed the block.
bool ControlMismatch(CoefficientBlock& block, int sum) {
  block.back() ^= ~sum & 1;
  return (sum & 1) == 0;
}

// Table 7-1.
int DcScaler(int quantiser, int block) {
  if (quantiser <= 4) return 8;
  if (block >= 4) return quantiser <= 24 ? (quantiser + 13) / 2 : quantiser - 6;
  return quantiser <= 8 ? 2 * quantiser : quantiser <= 24 ? quantiser + 8 : 2 * quantiser - 16;
}

// Where a raster position's level goes in IntraEdges. Those of neither edge go to the unused entry.
constexpr std::array<uint8_t, 64> kEdgeIndex = [] {
  std::array<uint8_t, 64> indices = {};
  for (int i = 0; i < 64; ++i) indices[i] = i < 8 ? i : i % 8 == 0 ? 8 + i / 8 : 8;
  return indices;
}();

enum Place : uint8_t { kHere, kLeft, kAboveLeft, kAbove, kPlaceCount };

struct BlockPlace {
  Place macroblock;
  uint8_t block;
};

// For each block, the blocks left of, above left of and above it.
constexpr BlockPlace kNeighbours[kBlocksPerMacroblock][3] = {
    {{kLeft, 1}, {kAboveLeft, 3}, {kAbove, 2}}, {{kHere, 0}, {kAbove, 2}, {kAbove, 3}},
    {{kLeft, 3}, {kLeft, 1}, {kHere, 0}},       {{kHere, 2}, {kHere, 0}, {kHere, 1}},
    {{kLeft, 4}, {kAboveLeft, 4}, {kAbove, 4}}, {{kLeft, 5}, {kAboveLeft, 5}, {kAbove, 5}},
};

}  // namespace

bool ReadDcDifferential(BitReader& bits, int block, int16_t& differential) {
  constexpr int kLargestWithoutMarker = 8;
  const int size = (block < 4 ? kVlcFor<kLumaDcSizeCodes, 7> : kVlcFor<kChromaDcSizeCodes, 7>).Read(bits);
  if (size == kInvalidCode) return false;
  differential = static_cast<int16_t>(size == 0 ? 0 : ReadDifferential(bits, size));
  return size <= kLargestWithoutMarker || bits.ReadFlag();
}

int TextureReader::Neighbour::dc() const {
  constexpr int kGreyDc = 1024;
  return edges ? edges->Row(0) : kGreyDc;
}

TextureReader::TextureReader(const Vop& vop)
    : layer_(vop.layer),
      alternateScan_(vop.header.alternateVerticalScan),
      columns_(vop.layer.mbColumns()),
      intraRows_(vop.picture->intraRows) {
  for (IntraRecord& record : intraRows_) record.index = -1;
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
    dcOnly |= last == 0 && !changed ? BlockBit(block) : 0;
  }
  source = bits;
  texture_.dcOnly = dcOnly;
  return last >= 0;
}

Texture* TextureReader::ReadIntra(BitReader& bits, const MacroblockHeader& header, const DcDifferentials* differentials,
                                  Position position, int packetStart) {
  const auto find = [&](int left, int up) -> IntraRecord* {
    const int index = position.index - left - up * columns_;
    if (position.column < left || index < packetStart) return nullptr;
    IntraRecord& record = RecordAt(position.column - left, position.row - up);
    return record.index == index ? &record : nullptr;
  };
  IntraRecord& here = RecordAt(position.column, position.row);
  here.index = position.index;
  here.quantiser = header.quantiser;
  IntraRecord* const records[kPlaceCount] = {&here, find(1, 0), find(1, 1), find(0, 1)};
  const auto neighbour = [&](BlockPlace place) {
    IntraRecord* const record = records[place.macroblock];
    return record ? Neighbour{&record->blocks[place.block], record->quantiser} : Neighbour{};
  };

  texture_.dcOnly = 0;
  for (int block = 0; block < kBlocksPerMacroblock; ++block) {
    IntraEdges& edges = here.blocks[block];
    edges = {};
    if (header.dcByVlc && differentials) edges.Row(0) = (*differentials)[block];
    if (header.dcByVlc && !differentials && !ReadDcDifferential(bits, block, edges.Row(0))) return Discard();
    const auto& [left, aboveLeft, above] = kNeighbours[block];
    const Surroundings around = {neighbour(left), neighbour(aboveLeft), neighbour(above)};
    if (!(this->*readIntraBlock_)(bits, header, block, around, edges)) return Discard();
  }
  return &texture_;
}

// `edges` comes with the DC differential, if that has been read, and is otherwise zero.
template <typename Code, bool kMatrix>
bool TextureReader::ReadIntraBlock(BitReader& source, const MacroblockHeader& header, int block,
                                   const Surroundings& around, IntraEdges& edges) {
  const Dequantiser<kMatrix, true> dequantise = {header.quantiser, layer_.intraMatrix};
  CoefficientBlock& coefficients = texture_.blocks[block];
  const int corner = around.aboveLeft.dc();
  const bool fromAbove = std::abs(around.left.dc() - corner) < std::abs(corner - around.above.dc());
  const Neighbour& predictor = fromAbove ? around.above : around.left;

  int last = 0;
  if (header.pattern & BlockBit(block)) {
    const Scan& predictedScan = fromAbove ? kAlternateHorizontalScan : kAlternateVerticalScan;
    const Scan& scan = alternateScan_ ? kAlternateVerticalScan : header.acPrediction ? predictedScan : kZigzagScan;
    BitReader bits = source;
    last = ReadCoefficients<Code>(bits, scan, header.dcByVlc, [&](int position, int magnitude, bool negative) {
      coefficients[position] = dequantise(position, magnitude, negative);
      edges.levels[kEdgeIndex[position]] = static_cast<int16_t>(NegateIf(negative, magnitude));
    });
    source = bits;
    if (last < 0) return false;
  }
  bool dcOnly = last == 0;

  if (header.acPrediction && predictor.edges) {
    for (int i = 1; i < 8; ++i) {
      const int position = fromAbove ? i : 8 * i;
      int predicted = predictor.edges->levels[kEdgeIndex[position]];
      if (predicted == 0) continue;
      if (predictor.quantiser != header.quantiser) {
        predicted = DivideRoundingToNearest(predicted * predictor.quantiser, int{header.quantiser});
      }
      int16_t& level = edges.levels[kEdgeIndex[position]];
      level = SaturateCoefficient(level + predicted);
      coefficients[position] = level == 0 ? 0 : dequantise(position, std::abs(level), level < 0);
      dcOnly = false;
    }
  }

  const int scaler = DcScaler(header.quantiser, block);
  edges.Row(0) = coefficients[0] =
      SaturateCoefficient((DivideRoundingToNearest(predictor.dc(), scaler) + edges.Row(0)) * scaler);
  if (kMatrix && ControlMismatch(coefficients, std::reduce(coefficients.begin(), coefficients.end(), 0)))
    dcOnly = false;
  if (dcOnly) texture_.dcOnly |= BlockBit(block);
  return true;
}

Texture* TextureReader::Discard() {
  texture_ = {};
  return nullptr;
}

}  // namespace quobrin::mpeg4
