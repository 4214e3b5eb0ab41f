/*
 * Decodes the P pictures of MS-MPEG4 version 2, WMV1 and WMV2 on top of the shared row walk.
 * DecodeRow either treats a macroblock as skipped, with a zero vector, or reads its header and
 * takes the intra or the inter path. The inter path predicts a vector from the neighbours, adds
 * the coded difference, writes the motion compensated samples and then adds the residual of each
 * coded block. The final vector goes into the workspace, where later macroblocks predict from it.
 * Header fields, vectors and coefficients are interleaved in one stream, so the order of the calls
 * is the order of the syntax.
 */
#include "wmv/msmpeg4/p_picture.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "common/h263_codes.h"
#include "wmv/macroblock.h"

namespace quobrin::wmv {
namespace {

constexpr MotionVector AddDifference(MotionVector predicted, int dx, int dy) {
  return MotionVector(msmpeg4::AddVectorDifference(predicted.x(), dx), msmpeg4::AddVectorDifference(predicted.y(), dy));
}

// From luma half samples to chroma quarter samples, of which only the half positions occur.
constexpr int ChromaComponent(int luma) { return 2 * (luma >> 1 | (luma & 1)); }

class PPictureLayer final : public MacroblockLayer {
 public:
  PPictureLayer(const PictureJob& job, const BitReader& bits)
      : MacroblockLayer(job, bits),
        v2_(job.sequence.format == Format::kMsMpeg4V2),
        scan8x8_(v2_ ? kV2IntraScans.plain : kInterScans[kTransform8x8]) {}

 private:
  void DecodeRow(int mbY) override {
    // Vectors above are out of reach in the first row of a slice: with five rows to a slice, in
    // rows 0, 5 and 10.
    seesVectorsAbove_ = mbY % header_.sliceRows != 0;
    for (MacroblockPosition mb{0, mbY}; mb.x < mbCols_; ++mb.x) {
      MotionVector& mv = work_.mbMv[IndexOf(mb)];
      if (header_.skipped.Read(bits(), IndexOf(mb))) {
        // A zero vector has no fraction, so Predict takes no bit from the stream for a skipped
        // macroblock.
        mv = {};
        Predict(mb, mv);
      } else {
        mv = v2_ ? DecodeMsMpeg4V2PMb(mb) : DecodePMb(mb);
      }
    }
  }

  // These two return the vector that later macroblocks predict from.
  MotionVector DecodeMsMpeg4V2PMb(MacroblockPosition mb) {
    const MacroblockInfo info = DecodeMsMpeg4V2PMbHeader();
    if (info.intraBlocks != 0) {
      DecodeIntraMb(mb, info);
      return {};
    }
    const MotionVector mv = DecodeMsMpeg4V2Mv(PredictMv(mb));
    ReconstructInterMb(mb, info, mv);
    return mv;
  }

  MotionVector DecodePMb(MacroblockPosition mb) {
    MacroblockInfo info = pictureDefaults_;
    const int type = header_.cbpTable->Read(bits());
    info.pattern = type & kAllBlockBits;
    if ((type & msmpeg4::kInterMacroblock) == 0) {
      DecodeIntraPMb(mb, info);
      return {};
    }

    // PredictMv may read a bit of its own, which precedes the table index and the transform type,
    // while the vector difference follows them. Swapping these calls would misread the stream.
    const MotionVector predicted = PredictMv(mb);
    if (info.pattern != 0) {
      ReadTableIndex(info);
      ReadMbTransform(info);
    }
    const MotionVector mv = DecodeMv(predicted);
    ReconstructInterMb(mb, info, mv);
    return mv;
  }

  MacroblockInfo DecodeMsMpeg4V2PMbHeader() {
    MacroblockInfo info = pictureDefaults_;
    const int mcbpc = kV2InterMcbpcTable.Read(bits());
    const bool intra = (mcbpc & kV2IntraMacroblock) != 0;
    const unsigned chroma = mcbpc & kChromaBlockBits;
    info.intraBlocks = intra ? kAllBlockBits : 0;
    info.acPred = intra && bits().ReadFlag();
    info.pattern = ReadCbpy() | chroma;
    // Inter macroblocks code the luma bits inverted unless both chroma blocks are coded: luma 1111
    // with chroma 01 becomes 000001, but with chroma 11 it stays 111111.
    if (!intra && chroma != kChromaBlockBits) info.pattern ^= kLumaBlockBits;
    return info;
  }

  void ReadMbTransform(MacroblockInfo& info) {
    if (!header_.perMbTransform) return;
    info.blockLevelTransform = bits().ReadFlag();
    // A set flag defers the choice: ReconstructInterMb then reads a type ahead of each coded
    // block. Without `perMbTransform`, the picture's default type stays.
    if (!info.blockLevelTransform) info.transformType = ReadTransformType();
  }

  TransformType ReadTransformType() { return static_cast<TransformType>(ReadTernary(bits())); }

  // ---- Intra macroblocks of WMV1 and WMV2 ----

  void DecodeIntraPMb(MacroblockPosition mb, MacroblockInfo& info) {
    info.acPred = bits().ReadFlag();
    const int directions = header_.interIntraPrediction ? bits().ReadUnary(false, 3) : 0;
    if (info.pattern != 0) ReadTableIndex(info);
    if (header_.interIntraPrediction) {
      DecodeInterIntraMb(mb, info, directions);
    } else {
      DecodeIntraMb(mb, info);
    }
  }

  // The stream names the side for the blocks whose neighbours are all in other macroblocks.
  void DecodeInterIntraMb(MacroblockPosition mb, const MacroblockInfo& info, int directions) {
    constexpr int kLumaFromTop = 1;
    constexpr int kChromaFromTop = 2;
    // The value serves as two flags: 0 names the left side for all, 1 the top for luma, 2 the top
    // for chroma, and 3 the top for both.
    const auto named = [&](int bit) { return (directions & bit) != 0 ? PredDirection::kTop : PredDirection::kLeft; };
    const auto decode = [&](int block, PredDirection direction) {
      DecodeIntraBlock(mb, block, info,
                       work_.intra.PredictDcFromPixels(mb.Block(block), direction, job_.current, info.quant.dcStep));
    };
    // The order matters, because each prediction reads samples of the current picture: block 1 has
    // block 0 to its left, and block 2 has it above. Block 3 has its neighbours inside the
    // macroblock, so it chooses by their DC levels.
    decode(0, named(kLumaFromTop));
    decode(1, PredDirection::kLeft);
    decode(2, PredDirection::kTop);
    DecodeIntraBlock(mb, 3, info, work_.intra.ChooseDcPredictor(mb.Block(3)));
    decode(kCbBlock, named(kChromaFromTop));
    decode(kCrBlock, named(kChromaFromTop));
  }

  // ---- Vectors ----

  MotionVector PredictMv(MacroblockPosition mb) {
    const MotionVector* const own = &work_.mbMv[IndexOf(mb)];
    const MotionVector left = mb.x > 0 ? own[-1] : MotionVector();
    // This also keeps row 0 from reading before the start of the vectors.
    if (!seesVectorsAbove_) return left;

    const MotionVector top = own[-mbCols_];
    if (mb.x > 0 && NeedMvPredictorBit(left, top)) return bits().ReadFlag() ? top : left;
    // Past the last column a zero vector stands in for the one above and to the right. For
    // horizontal parts of 4, 10 and 0 the median is 4.
    return Median3(left, top, mb.x + 1 < mbCols_ ? own[1 - mbCols_] : MotionVector());
  }

  // Where the neighbours disagree much, WMV2 may name one of them.
  bool NeedMvPredictorBit(MotionVector left, MotionVector top) const {
    constexpr int kDisagreement = 8;
    // One component is enough, in half samples: (0, 0) against (8, 0) reads the bit, against (7,
    // 7) it takes the median.
    return job_.sequence.mvPredictorBitEnabled && !header_.mspel &&
           std::max(std::abs(left.x() - top.x()), std::abs(left.y() - top.y())) >= kDisagreement;
  }

  MotionVector DecodeMsMpeg4V2Mv(MotionVector predicted) {
    const Vlc& table = kVlcFor<kMvdCodes, 9>;
    const int dx = reader_.ReadChecked(table);
    const int dy = reader_.ReadChecked(table);
    return AddDifference(predicted, dx, dy);
  }

  MotionVector DecodeMv(MotionVector predicted) {
    const auto [dx, dy] = msmpeg4::ReadVectorDifference(bits(), *header_.mvTable);
    return AddDifference(predicted, dx, dy);
  }

  // ---- Inter macroblocks ----

  void ReconstructInterMb(MacroblockPosition mb, const MacroblockInfo& info, MotionVector mv) {
    // Goes first, because the residual is added to the predicted samples, and because the bit that
    // Predict may read precedes the coefficients.
    Predict(mb, mv);
    for (unsigned rest = info.pattern; rest != 0;) {
      const BlockPosition block = mb.Block(TakeFirstBlock(rest));
      uint8_t* const dst = block.In(job_.current);
      const ptrdiff_t stride = job_.current[block.plane].stride;
      const TransformType type = info.blockLevelTransform ? ReadTransformType() : info.transformType;
      if (type == kTransform8x8) {
        DecodeBlock8x8(dst, stride, info);
      } else {
        DecodeBlockSplit(dst, stride, type, info);
      }
    }
  }

  void DecodeBlock8x8(uint8_t* dst, ptrdiff_t stride, const MacroblockInfo& info) {
    const bool onlyDc = reader_.DecodeInterCoeffs(info.tableIndex, scan8x8_, 64, info.quant, coefs_.values) == 1;
    if (onlyDc) {
      // Only `values[0]` was set, so taking it out leaves the block all zero again for the next
      // one.
      transforms_.addDc(dst, stride, IdctOfDc(std::exchange(coefs_.values[0], 0)));
    } else {
      transforms_.idctInter[kTransform8x8](dst, stride, coefs_);
    }
  }

  void DecodeBlockSplit(uint8_t* dst, ptrdiff_t stride, TransformType type, const MacroblockInfo& info) {
    enum Halves { kSecond, kBoth, kFirst };
    const int halves = ReadTernary(bits());
    // The halves share one block of coefficients: the second starts at the fifth row for 8x4 and
    // at the fifth column for 4x8. A half that is not coded stays zero, so a single kernel call
    // can add both.
    int16_t* const second = coefs_.values + (type == kTransform8x4 ? CoefIndex(0, 4) : CoefIndex(4, 0));
    if (halves != kSecond) reader_.DecodeInterCoeffs(info.tableIndex, kInterScans[type], 32, info.quant, coefs_.values);
    if (halves != kFirst) reader_.DecodeInterCoeffs(info.tableIndex, kInterScans[type], 32, info.quant, second);
    transforms_.idctInter[type](dst, stride, coefs_);
  }

  // A vector that needs four taps is followed by the bit that shifts it.
  void Predict(MacroblockPosition mb, MotionVector mv) {
    const Plane& luma = job_.current[kY];
    uint8_t* const dst = luma.At(16 * mb.x, 16 * mb.y);
    // The shift rounds down, so that the fraction is never negative: -3 half samples are -2 whole
    // ones plus a half.
    const int x = 16 * mb.x + (mv.x() >> 1);
    const int y = 16 * mb.y + (mv.y() >> 1);
    const HalfPelPhase phase = HalfPelPhaseOf(mv.x(), mv.y());
    if (header_.mspel && phase != kFullPel) {
      PredictFourTaps(dst, x, y, phase, bits().ReadFlag());
    } else {
      halfPel_.Get(Blend::kPut, 16, phase)(dst, luma.stride, job_.forward[kY].At(x, y), luma.stride, 16,
                                           header_.rounding);
    }
    // A luma vector of 5 becomes 2 * (2 | 1) = 6 quarter samples, a chroma half position, while 4
    // stays 4, one whole sample.
    PredictChroma(Blend::kPut, job_.forward, mb, MotionVector(ChromaComponent(mv.x()), ChromaComponent(mv.y())));
  }

  // WMV2's half samples are WMV3's with both passes rounded up and clipped. `quarterShift` moves the block a quarter
  // sample to the right, by averaging with the next half position.
  void PredictFourTaps(uint8_t* dst, int x, int y, HalfPelPhase phase, bool quarterShift) {
    constexpr int kReach = 16 + 3;
    constexpr SubPel kWhole = {.height = 16};
    constexpr SubPel kAcross = {.x = 2, .height = 16};
    constexpr SubPel kAcrossTall = {.x = 2, .height = kReach};
    constexpr SubPel kDown = {.y = 2, .rounding = 1, .height = 16};
    const auto filter = [&](Blend blend, SubPel position, SourceBlock source) {
      motion_.McBicubic16x16(blend, position)(dst, job_.current[kY].stride, source.data, source.stride, position);
    };

    // The taps of the longest vectors reach one sample beyond the margin.
    const auto [corner, stride] = edges_.Fetch(job_.forward[kY], x - 1, y - 1, kReach, kReach);
    const SourceBlock block = {corner + stride + 1, stride};
    // The other end of the average that shifts the block. A horizontal half at 0.5 is averaged
    // with the whole sample at 1, which gives 0.75. A purely vertical half stays at 0, and the
    // last branch supplies the position at 0.5, which gives 0.25.
    const SourceBlock next = {block.data + (phase != kHalfPelV), stride};
    if (phase == kHalfPelH) {
      filter(Blend::kPut, kAcross, block);
      if (quarterShift) filter(Blend::kAverage, kWhole, next);
    } else if (phase == kHalfPelV && !quarterShift) {
      filter(Blend::kPut, kDown, block);
    } else {
      // The horizontal pass makes 19 rows, from one above the block to two below it, so that the
      // vertical pass can start at the second row and find samples for all its taps.
      motion_.McBicubic16x16(Blend::kPut, kAcrossTall)(halfRows_, 16, corner + 1, stride, kAcrossTall);
      filter(Blend::kPut, kDown, {halfRows_ + 16, 16});
      if (quarterShift) filter(Blend::kAverage, kDown, next);
    }
  }

  // Has to be declared before `scan8x8_`, whose initialiser reads it.
  const bool v2_;
  const Scan& scan8x8_;
  bool seesVectorsAbove_ = false;
  EdgeBuffer edges_;
  alignas(16) uint8_t halfRows_[16 * 20] = {};  // One row more than is used, for the kernels to read into.
};

}  // namespace

bool DecodeMsMpeg4PPicture(const PictureJob& job, BitReader& bits) {
  return PPictureLayer(job, bits).DecodePicture(bits);
}

}  // namespace quobrin::wmv
