/*
 * Decodes a slice's macroblocks one after another straight into the picture, with one template for
 * both standards. Each turn of the loop reads a type and its modes, then either intra coefficients
 * or vectors and an optional residual, which is added to the prediction already written. The turn
 * ends by marking the macroblock in the status map and stepping on, after which a run of skipped
 * ones may be filled in. Vectors, DC predictors and the quantiser carry over, so macroblocks must
 * be taken in coded order. A fault in the bits ends the slice, while a failed prediction merely
 * leaves its macroblock unmarked.
 */
#include "mpeg2/slice.h"

#include <algorithm>
#include <bit>
#include <utility>

#include "mpeg2/block.h"
#include "mpeg2/prediction.h"

namespace quobrin::mpeg2 {
namespace {

// A start code prefix is 23 zero bits and a one.
constexpr int kStartCodeZeros = 23;
constexpr unsigned kAllBlocks = (1 << kBlocksPerMb) - 1;
constexpr int kMidGreyDc = 1024;

const VlcEntry* MbTypeTable(PictureType type) {
  return (type == PictureType::kI   ? kVlcEntries<kMbTypeICodes, 6>
          : type == PictureType::kP ? kVlcEntries<kMbTypePCodes, 6>
                                    : kVlcEntries<kMbTypeBCodes, 6>)
      .data();
}

// The sum of a predictor and the coded difference, wrapped into the range of the f_code. An invalid code reads as 0.
QUOBRIN_ALWAYS_INLINE int Mpeg2DecodeMotionComponent(BitReader& bits, int predictor, int fCode) {
  // With an f_code of 3, code 4 and residual 1 give (3 << 2) + 1 + 1 = 14. Added to a predictor of
  // 60 that makes 74, which wraps in 7 bits to -54.
  const int residualBits = fCode - 1;
  int delta = 0;
  if (const int code = kVlcFor<kMotionCodes, 7>.ReadCached(bits); code > 0) {
    const bool negative = bits.ReadCached(1) != 0;
    delta = NegateIf(negative, ((code - 1) << residualBits) + static_cast<int>(bits.ReadCached(residualBits)) + 1);
  }
  bits.Refill();
  return SignExtend(predictor + delta, 4 + fCode);
}

// The bit reader is passed along rather than kept here, so that it can stay in registers.
template <Standard kStandard>
class Mpeg2SliceContext {
 public:
  Mpeg2SliceContext(const PictureJob& job, const Slice& slice)
      : job_(job),
        mbTypes_{MbTypeTable(job.header.type), 6},
        address_(slice.header.row * job.mbColumns + slice.header.column),
        // Only MPEG-1 slices go on in the next row.
        endAddress_(kIsMpeg2 ? std::min(slice.endAddress, (slice.header.row + 1) * job.mbColumns) : slice.endAddress) {
    SetQuantiser(slice.header.quantiserCode);
    MoveTo(slice.header.column, slice.header.row);
  }

  void Decode(BitReader bits) {
    while (DecodeMacroblock(bits)) {
      Advance();
      // Both tests must precede the increment: the next macroblock may belong to another slice,
      // and the zeros begin a start code.
      if (address_ == endAddress_ || bits.Peek(kStartCodeZeros) == 0) return;
      const int increment = Mpeg2ReadMbAddressIncrement(bits, kIsMpeg2);
      // An increment of 1 names the very next macroblock; one of 4 skips three first.
      if (increment != 1 && !SkipMacroblocks(increment - 1)) return;
    }
  }

 private:
  static constexpr bool kIsMpeg2 = kStandard == Standard::kMpeg2;

  void SetQuantiser(uint32_t code) { quantiser_ = kMpeg2QuantiserScaleTables[job_.coding.nonLinearScale][code]; }

  void MoveTo(int column, int row) {
    const int x = column * kMbSize >> job_.halfWidth;
    const ptrdiff_t rowOffset = row * kMbSize * job_.stride;
    // Chroma has half the lines at half the stride, hence a quarter of the offset. Row 2 at a
    // stride of 720 starts at 23040 in luma and at 5760 in chroma, which is 16 lines of 360.
    const ptrdiff_t chroma = rowOffset / 4 + x / 2;
    position_ = {column, row, {job_.planes[kY] + rowOffset + x, job_.planes[kCb] + chroma, job_.planes[kCr] + chroma}};
    status_ = job_.status + row * job_.statusStride;
  }

  // Marks the macroblock as decoded, unless its prediction failed: then it is concealed as if lost.
  QUOBRIN_ALWAYS_INLINE void Advance() {
    status_[position_.column++] = std::exchange(predictionFailed_, false) ? 0 : MacroblockMap::kDecoded;
    const int width = kMbSize >> job_.halfWidth;
    position_.samples[kY] += width;
    position_.samples[kCb] += width / 2;
    position_.samples[kCr] += width / 2;
    ++address_;
    // An MPEG-2 slice ends with its row at the latest, so only MPEG-1 wraps. At the end address
    // there is no next macroblock to move to.
    if (!kIsMpeg2 && position_.column == job_.mbColumns && address_ < endAddress_) MoveTo(0, position_.row + 1);
  }

  // One vector for all 16 lines. In a field this has to be kField, as the value of kFrame means
  // 16x8 there.
  MotionType WholeMacroblock() const { return job_.isField() ? MotionType::kField : MotionType::kFrame; }

  // Also resets the forward predictors, since the vectors serve as both.
  void UseZeroVector() {
    motion_.directions = kMbForward;
    motion_.vectors[kForward][0] = motion_.vectors[kForward][1] = {};
    motion_.fieldSelect[kForward][0] = job_.parity();
  }

  // A count of -1, from an invalid increment, skips none. MPEG-2 cuts a run that is too long; MPEG-1 fails.
  bool SkipMacroblocks(int count) {
    if (kIsMpeg2 && job_.header.type == PictureType::kI) return false;
    if (count < 0) return true;
    // Leaves one place for the coded macroblock that follows the run. From address 10 with an end
    // of 14, at most 10 to 12 are skipped and 13 is decoded.
    const int room = endAddress_ - address_ - 1;
    if (!kIsMpeg2 && count > room) return false;

    dcPredictors_ = {};
    if (job_.header.type == PictureType::kP) UseZeroVector();
    motion_.type = WholeMacroblock();
    // A run in a B picture repeats the directions and vectors of the macroblock before it, but a
    // field then predicts from the fields of its own parity.
    motion_.fieldSelect[kForward][0] = motion_.fieldSelect[kBackward][0] = job_.parity();
    for (count = std::min(count, room); count > 0; --count) {
      predictionFailed_ = !PredictMacroblock(job_, motion_, position_);
      Advance();
    }
    return true;
  }

  QUOBRIN_ALWAYS_INLINE bool DecodeMacroblock(BitReader& bits) {
    bits.Refill();
    const int type = mbTypes_.ReadCached(bits);
    if (type == kInvalidCode || !ReadModes(bits, type)) return false;
    if (!((type & kMbIntra) != 0 ? DecodeIntra(bits) : DecodeNonIntra(bits, type))) return false;
    // Checked once, after all blocks. A macroblock that ran past the data may have changed
    // samples, but it is never marked, as Advance is not reached.
    return !bits.Overrun();
  }

  QUOBRIN_ALWAYS_INLINE bool ReadModes(BitReader& bits, int type) {
    motion_.directions = type & (kMbForward | kMbBackward);
    motion_.type = WholeMacroblock();
    if (kIsMpeg2 && (job_.isField() || !job_.coding.framePredFrameDct)) {
      // Without directions no type is coded, and WholeMacroblock stays in force. Intra macroblocks
      // rely on that when they read concealment vectors.
      if (motion_.directions != 0) motion_.type = static_cast<MotionType>(bits.ReadCached(2));
      if (!job_.isField() && (type & (kMbIntra | kMbPattern)) != 0) fieldDct_ = bits.ReadCached(1) != 0;
    }
    if ((type & kMbQuant) == 0) return true;
    const uint32_t code = bits.ReadCached(5);
    SetQuantiser(code);
    // A quantiser code of 0 counts as a fault and ends the slice.
    return code != 0;
  }

  QUOBRIN_ALWAYS_INLINE bool DecodeIntra(BitReader& bits) {
    if (kIsMpeg2 && job_.coding.concealmentVectors) {
      if (!ReadVectors(bits, kForward)) return false;
      bits.Skip(1);  // A marker.
    } else {
      // An intra macroblock without vectors resets the predictors of both directions. Concealment
      // vectors instead become the predictors of the next macroblock, and are not used for
      // prediction here.
      for (auto& vectors : motion_.vectors) vectors[0] = vectors[1] = {};
    }
    bits.Refill();
    ReadIntraBlocks(bits);
    Transform(kAllBlocks, IdctOutput::kPut);
    return true;
  }

  QUOBRIN_ALWAYS_INLINE bool DecodeNonIntra(BitReader& bits, int type) {
    dcPredictors_ = {};
    if (motion_.directions == 0) {
      UseZeroVector();
      // Reading vectors refills along the way; this path has to do it before the pattern is read.
      bits.Refill();
    } else {
      if ((type & kMbForward) != 0 && !ReadVectors(bits, kForward)) return false;
      if ((type & kMbBackward) != 0 && !ReadVectors(bits, kBackward)) return false;
    }
    // Has to come before Transform, which adds to these samples. A failure does not end the slice:
    // the coefficients must still be read to find the next macroblock.
    predictionFailed_ = !PredictMacroblock(job_, motion_, position_);
    if ((type & kMbPattern) != 0) {
      const unsigned pattern = kVlcFor<kCodedBlockPatternCodes, 9>.ReadCached(bits);
      bits.Refill();
      ReadNonIntraBlocks(bits, pattern);
      Transform(pattern, IdctOutput::kAdd);
    }
    return true;
  }

  // False for an f_code of 0, which is forbidden.
  QUOBRIN_ALWAYS_INLINE bool ReadVectors(BitReader& bits, Direction direction) {
    const int(&fCode)[2] = job_.coding.fCode[direction];
    // It would also make the number of residual bits -1.
    if (fCode[0] == 0 || fCode[1] == 0) return false;
    if (kIsMpeg2 && (motion_.type != MotionType::kFrame || job_.isField())) {
      bits = ReadFieldVectors(bits, direction);
      return true;
    }
    // Full-pel vectors are coded in whole samples but kept in half samples. A stored 6 is read as
    // 3, a difference of 2 makes it 5, and 10 is stored.
    const int shift = !kIsMpeg2 && job_.header.fullPel[direction];
    Vector(&vectors)[2] = motion_.vectors[direction];
    const int x = Mpeg2DecodeMotionComponent(bits, vectors[0].x >> shift, fCode[0]) << shift;
    const int y = Mpeg2DecodeMotionComponent(bits, vectors[0].y >> shift, fCode[1]) << shift;
    vectors[0] = vectors[1] = {x, y};
    return true;
  }

  // The reserved motion type reads like dual prime in a frame, with a field select.
  [[gnu::noinline]] BitReader ReadFieldVectors(BitReader bits, Direction direction) {
    const MotionType type = motion_.type;
    const bool hasDelta = (type == MotionType::kDualPrime || type == MotionType::kReserved) && direction == kForward;
    // The value 2 has two vectors in a field, the value 1 in a frame.
    const int count = type == (job_.isField() ? MotionType::k16x8 : MotionType::kField) ? 2 : 1;
    // Vertical parts in frames are stored doubled but coded in field lines: a stored 10 predicts
    // as 5, and a difference of 3 gives 8, stored as 16.
    const int shift = !job_.isField() || type == MotionType::kReserved;
    const int(&fCode)[2] = job_.coding.fCode[direction];
    Vector(&vectors)[2] = motion_.vectors[direction];

    bits.Refill();
    for (int index = 0; index < count; ++index) {
      Vector& vector = vectors[index];
      if (type != MotionType::kDualPrime) motion_.fieldSelect[direction][index] = bits.ReadFlag();
      vector.x = Mpeg2DecodeMotionComponent(bits, vector.x, fCode[0]);
      if (hasDelta) motion_.dualPrimeDelta.x = kVlcFor<kDmvectorCodes, 2>.Read(bits);
      vector.y = Mpeg2DecodeMotionComponent(bits, vector.y >> shift, fCode[1]) << shift;
      if (hasDelta) motion_.dualPrimeDelta.y = kVlcFor<kDmvectorCodes, 2>.Read(bits);
    }
    // A single vector becomes the predictor of both places; with two, this changes nothing.
    vectors[1] = vectors[count - 1];
    return bits;
  }

  QUOBRIN_ALWAYS_INLINE void ReadIntraBlocks(BitReader& bits) {
    const VlcEntry* const table = kCoefficientTables[job_.coding.intraVlcFormat];
    for (int block = 0; block < kBlocksPerMb; ++block) {
      const Component component = job_.targets[0][block].component;
      int16_t& predictor = dcPredictors_[component];
      predictor = static_cast<int16_t>(predictor + Mpeg2ReadDcDifferential(bits, component == kY));
      // The precision code sets the scale: a predictor of 5 gives 40 + 1024 at code 0, and 10 +
      // 1024 at code 2.
      blocks_[block][0] = static_cast<int16_t>((predictor << (3 - job_.coding.intraDcPrecision)) + kMidGreyDc);
      dcOnly_[block] = BlockReader<kStandard, true>(job_.intraScan, quantiser_, blocks_[block]).Read(bits, table);
    }
  }

  // Removes the first block from a coded_block_pattern, and gives its number.
  static QUOBRIN_ALWAYS_INLINE int TakeBlock(unsigned& pattern) {
    // The highest bit stands for block 0. A pattern of 36, binary 100100, yields block 0 and then
    // block 3. It must not be 0.
    const int bit = static_cast<int>(std::bit_width(pattern)) - 1;
    pattern ^= 1U << bit;
    return kBlocksPerMb - 1 - bit;
  }

  QUOBRIN_ALWAYS_INLINE void ReadNonIntraBlocks(BitReader& bits, unsigned pattern) {
    while (pattern != 0) {
      const int block = TakeBlock(pattern);
      dcOnly_[block] = BlockReader<kStandard, false>(job_.nonIntraScan, quantiser_, blocks_[block])
                           .Read(bits, kCoefficientTables[0]);
    }
  }

  // Runs after all blocks are read, when the stores of single coefficients no longer hold up its wide loads.
  QUOBRIN_ALWAYS_INLINE void Transform(unsigned pattern, IdctOutput output) {
    while (pattern != 0) {
      const int block = TakeBlock(pattern);
      // Both dct_types share the coefficients; only the offset and stride of the target lines can
      // differ.
      const BlockTarget& target = job_.targets[fieldDct_][block];
      target.idct[static_cast<int>(output)](position_.samples[target.component] + target.offset, target.stride,
                                            blocks_[block], dcOnly_[block]);
    }
  }

  // Zeroed when the slice starts. The methods here do not clear them between macroblocks.
  std::array<CoefficientBlock, kBlocksPerMb> blocks_ = {};
  std::array<bool, kBlocksPerMb> dcOnly_ = {};

  const PictureJob& job_;
  const Vlc mbTypes_;
  // Advance keeps this in step with position_.
  int address_;
  const int endAddress_;
  MbPosition position_;
  uint8_t* status_;  // Of the row.

  int quantiser_;
  // Stays false where no dct_type is coded. Where it is coded, each macroblock that reaches
  // Transform has read its own.
  bool fieldDct_ = false;
  Motion motion_ = {};
  bool predictionFailed_ = false;                           // Of the current macroblock.
  // Zero again after a skipped run or a non-intra macroblock.
  std::array<int16_t, kComponentCount> dcPredictors_ = {};  // Relative to mid grey.
};

}  // namespace

// The standard is chosen once per slice, so the tests of it inside the loop are settled at compile
// time.
void Mpeg2DecodeSlice(const PictureJob& job, const Slice& slice) {
  if (job.isMpeg2) return Mpeg2SliceContext<Standard::kMpeg2>(job, slice).Decode(slice.bits);
  Mpeg2SliceContext<Standard::kMpeg1>(job, slice).Decode(slice.bits);
}

}  // namespace quobrin::mpeg2
