#include "h263/macroblock.h"

#include "common/h263_tcoef.h"
#include "h263/intra_block.h"
#include "h263/picture_builder.h"

namespace quobrin::h263 {
namespace {

// Chroma is interpolated like a luma block, which makes a difference at half width.
mpeg4dsp::Mpeg4FamilyDspSlots H263SetupDspTable(mpeg4dsp::Scale scale) {
  mpeg4dsp::Mpeg4FamilyDspSlots slots = mpeg4dsp::FillMpeg4FamilyDspSlots(scale, false);
  slots.predictChroma = slots.predictBlock;
  return slots;
}

enum class Escape { kPlain, kExtended, kSorenson };

// Reads what follows the escape code of TCOEF, which is always valid.
struct EscapeReader {
  QUOBRIN_ALWAYS_INLINE bool operator()(BitReader& bits, RunLevel& event) const {
    if (form != Escape::kSorenson) {
      event = ReadEscapedEvent(bits, form == Escape::kExtended);
      return true;
    }
    const int levelBits = bits.ReadFlag() ? 11 : 7;
    event.last = bits.ReadFlag();
    event.run = static_cast<int>(bits.Read(6));
    event.level = bits.ReadSigned(levelBits);
    return true;
  }

  Escape form;
};

// H.263 I.3. `around` holds dequantised DC values.
int PredictDc(const IntraNeighbourhood::Surroundings& around, AcPrediction prediction) {
  using mpeg4dsp::kGreyDc;
  if (prediction == AcPrediction::kFromAbove) return around.above.DcOr(kGreyDc);
  if (prediction == AcPrediction::kFromLeft) return around.left.DcOr(kGreyDc);
  return (around.above.DcOr(around.left.DcOr(kGreyDc)) + around.left.DcOr(around.above.DcOr(kGreyDc))) >> 1;
}

// No test for the end of the data is needed: the zeros beyond it begin no macroblock.
class MacroblockLayer {
 public:
  MacroblockLayer(const PictureJob& job, const H263PictureHeader& header, const BitReader& bits)
      : builder_(job, H263SetupDspTable(job.picture.scale), header.options.roundingType),
        bits_(bits),
        options_(header.options),
        escape_(options_.sorensonEscapes        ? Escape::kSorenson
                : options_.modifiedQuantisation ? Escape::kExtended
                                                : Escape::kPlain) {
    SetQuantiser(header.quantiser);
  }

  bool DecodeIntraPicture() {
    return builder_.Build([this] { ParseGobHeader(); }, [this] { return DecodeIntraPictureMb(); });
  }

  [[gnu::flatten]] bool DecodeInterPicture() {
    return builder_.Build([this] { ParseGobHeader(); }, [this] { return DecodeInterPictureMb(); });
  }

 private:
  void SetQuantiser(int quantiser) {
    quantiser_ = quantiser;
    chromaQuantiser_ = options_.modifiedQuantisation ? kModifiedChromaQuant[quantiser] : quantiser;
  }

  int QuantiserOf(int block) const { return block < kLumaBlocks ? quantiser_ : chromaQuantiser_; }

  // Any row but the first may have one, at once or after zeros up to the next byte.
  void ParseGobHeader() {
    constexpr int kStartCodeBits = 17;
    const int zeros = bits_.PeekZeros();
    const int stuffing = zeros + 1 - kStartCodeBits;
    if (builder_.position().row == 0 || (stuffing != 0 && stuffing != bits_.BitsToByteBoundary())) return;
    bits_.Skip(zeros + 1);
    bits_.Skip(5 + 2);  // GN and GFID.
    SetQuantiser(static_cast<int>(bits_.Read(5)));
    builder_.StartSegment();
  }

  bool DecodeIntraPictureMb() {
    int code;
    do {
      code = kVlcFor<kMcbpcIntraCodes, 9>.Read(bits_);
    } while (code == kStuffingCode);
    return code != kInvalidCode && DecodeIntraMb(Mcbpc::Unpack(code));
  }

  bool DecodeInterPictureMb() {
    int code;
    do {
      bits_.Refill();
      if (bits_.ReadCached(1) != 0) {  // COD.
        builder_.Copy();
        return true;
      }
      code = kVlcFor<kMcbpcInterCodes, 9>.ReadCached(bits_);
    } while (code == kStuffingCode);
    if (code == kInvalidCode) return false;
    const Mcbpc mcbpc = Mcbpc::Unpack(code);
    return mcbpc.IsIntra() ? DecodeIntraMb(mcbpc) : mcbpc.type != Mcbpc::kInter4vQuant && DecodeInterMb(mcbpc);
  }

  // CBPY and DQUANT.
  bool ReadPatternAndQuantiser(Mcbpc mcbpc, BlockSet& pattern) {
    const int cbpy = kVlcFor<kCbpyCodes, 6>.ReadCached(bits_);
    bits_.Refill();
    // Where most blocks are likely to be coded, CBPY has its intra meaning.
    const bool likeIntra = mcbpc.IsIntra() || (options_.alternativeInterVlc && mcbpc.chromaPattern == 3);
    pattern = ((likeIntra ? cbpy : ~cbpy) & 0xF) << 2 | mcbpc.chromaPattern;
    if (mcbpc.HasDquant()) SetQuantiser(std::max(ReadDquant(bits_, quantiser_, options_.modifiedQuantisation), 1));
    return cbpy != kInvalidCode;
  }

  [[gnu::noinline, gnu::flatten]] bool DecodeIntraMb(Mcbpc mcbpc) {
    const auto prediction = static_cast<AcPrediction>(options_.advancedIntra ? bits_.ReadUnary(false, 2) : 0);
    BlockSet pattern;
    if (!ReadPatternAndQuantiser(mcbpc, pattern)) return false;
    builder_.StartIntra(quantiser_);
    const auto readBlock = [&](BitReader& bits, int block, CoefficientBlock& coefficients) {
      const bool coded = (pattern & BlockBit(block)) != 0;
      return options_.advancedIntra ? ReadAdvancedIntraBlock(bits, block, coded, prediction, coefficients)
                                    : ReadIntraBlock(bits, block, coded, coefficients);
    };
    return builder_.BuildBlocks<IdctOutput::kPut>(bits_, mpeg4dsp::kAllBlocks, readBlock);
  }

  bool DecodeInterMb(Mcbpc mcbpc) {
    BlockSet pattern;
    if (!ReadPatternAndQuantiser(mcbpc, pattern)) return false;
    // Predicting first lets the reference's samples arrive while the coefficients are read.
    if (mcbpc.HasFourVectors()) {
      if (!DecodeFourVectors()) return false;
    } else {
      MotionVector vector;
      if (!DecodeVector(0, vector)) return false;
      builder_.MotionCompensate(vector);
    }
    const auto readBlock = [this](BitReader& bits, int block, CoefficientBlock& coefficients) {
      return ReadInterBlock(bits, block, coefficients);
    };
    return builder_.BuildBlocks<IdctOutput::kAdd>(bits_, pattern, readBlock);
  }

  [[gnu::noinline]] bool DecodeFourVectors() {
    for (int block = 0; block < kLumaBlocks; ++block) {
      MotionVector vector;
      if (!DecodeVector(block, vector)) return false;
      builder_.SetVector(block, vector);
    }
    builder_.MotionCompensate4();
    return true;
  }

  bool DecodeVector(int block, MotionVector& vector) {
    const VectorRange range = options_.vectorRange;
    const auto readMvd = [&] {
      return range == VectorRange::kUnlimited ? ReadUnlimitedMvd(bits_, kSideLimit)
                                              : kVlcFor<kMvdCodes, 9>.ReadCached(bits_);
    };
    const int x = readMvd();
    const int y = readMvd();
    bits_.Refill();
    // These two codes are six zeros, after which a one prevents a false start code.
    if (range == VectorRange::kUnlimited && x == 1 && y == 1) bits_.Skip(1);
    const MotionVector predicted = builder_.PredictMv(block);
    vector = {AddMvd(predicted.x, x, range), AddMvd(predicted.y, y, range)};
    return x != kInvalidCode && y != kInvalidCode;
  }

  // Sets `last` to the place of the last coefficient.
  QUOBRIN_ALWAYS_INLINE BlockResult ReadZigzag(BitReader& bits, const TcoefCodes& codes, Escape escape, int block,
                                               CoefficientBlock& coefficients, int first, int& last) const {
    return ReadTcoefs(bits, codes, first, TabledDequantiser::Ordinary(QuantiserOf(block)), EscapeReader{escape},
                      [&](uint32_t place, uint32_t coefficient) {
                        coefficients[kZigzagScan[last = place]] = static_cast<int16_t>(coefficient);
                      });
  }

  // The three readers of a block answer as PictureBuilder::BuildBlocks asks, and like ReadTcoefs leave the bit reader
  // to be refilled.

  int ReadIntraBlock(BitReader& bits, int block, bool coded, CoefficientBlock& coefficients) const {
    bits.Refill();
    const uint32_t dc = bits.ReadCached(8);
    coefficients[0] = IntraDcCoefficient(dc);
    int last = 0;
    if (coded && ReadZigzag(bits, kFastTcoef, escape_, block, coefficients, 1, last) != BlockResult::kOk) {
      return kBadBlock;
    }
    return last;
  }

  int ReadInterBlock(BitReader& bits, int block, CoefficientBlock& coefficients) const {
    const int64_t start = bits.Position();
    int last = 0;
    BlockResult result = ReadZigzag(bits, kFastTcoef, escape_, block, coefficients, 0, last);
    if (result == BlockResult::kTooLong && options_.alternativeInterVlc) [[unlikely]] {
      // H.263 S.2: overflowing the block is how an encoder says that it used the intra codes.
      bits.Seek(start);
      coefficients = {};
      result = ReadZigzag(bits, kFastIntraTcoef, Escape::kExtended, block, coefficients, 0, last);
    }
    return result == BlockResult::kOk ? last : kBadBlock;
  }

  int ReadAdvancedIntraBlock(BitReader& bits, int block, bool coded, AcPrediction prediction,
                             CoefficientBlock& coefficients) {
    const int step = 2 * QuantiserOf(block);
    IntraEdges& edges = builder_.neighbourhood().StartBlock(block);
    IntraBlock levels(coefficients, edges, prediction, [step](int level) { return ClipCoefficient(level * step); });
    if (coded && ReadTcoefs(bits, kFastIntraTcoef, 0, Dequantiser::None(), EscapeReader{Escape::kExtended},
                            [&](uint32_t place, uint32_t level) {
                              levels.SetLevel(place, static_cast<int16_t>(level));
                            }) != BlockResult::kOk) {
      return kBadBlock;
    }
    const IntraNeighbourhood::Surroundings around = builder_.neighbourhood().Around(block);
    levels.PredictAc(around);
    // An odd DC keeps the transform's results away from halves, which decoders would round differently.
    const int dc = PredictDc(around, prediction) + edges.Row(0) * step;
    edges.Row(0) = coefficients[0] = ClipCoefficient(std::max(dc | 1, 0));
    return levels.last();
  }

  PictureBuilder builder_;
  BitReader bits_;
  const CodingOptions options_;
  const Escape escape_;  // With the ordinary codes. Those of annex I always allow extended levels.
  int quantiser_ = 0;
  int chromaQuantiser_ = 0;
};

}  // namespace

bool H263DecodeMacroblocks(const PictureJob& job, const H263PictureHeader& header, const BitReader& bits) {
  MacroblockLayer layer(job, header, bits);
  return header.type == PictureType::kIntra ? layer.DecodeIntraPicture() : layer.DecodeInterPicture();
}

}  // namespace quobrin::h263
