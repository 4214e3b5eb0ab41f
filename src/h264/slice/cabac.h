// The syntax elements of slice data in CABAC (clause 9.3). H264Cavlc has the same operations.
#pragma once

#include <array>
#include <cstdint>

#include "h264/slice/cabac_engine.h"
#include "h264/slice/dequant.h"
#include "h264/slice/macroblock.h"

namespace quobrin::h264 {

class H264Cabac {
 public:
  // An 8x8 block is coded as one, and a neighbour that is absent counts as coded for intra macroblocks only.
  static constexpr bool kIsCabac = true;

  explicit H264Cabac(const Slice& slice);

  // Whether the data has run out or has held an impossible value.
  bool Failed() const { return damaged_ || engine_.Overrun(kToleratedOverrun); }
  bool ReadEndOfSlice() { return engine_.DecodeTerminate(); }

  QUOBRIN_ALWAYS_INLINE bool ReadSkipFlag(const Macroblock& mb) {
    const auto coded = [](const H264MbInfo* other) { return other->AvailableAndNot(H264MbInfo::kSkipped); };
    return engine_.DecodeDecision(contexts_[skipContext_ + coded(mb.neighbours.left[0]) + coded(mb.neighbours.top)]);
  }

  bool ReadFieldFlag(int neighbouringFieldPairs);
  uint32_t ReadMbType(const Macroblock& mb);
  uint32_t ReadSubMbType();
  ByteSpan ReadPcmSamples(size_t count);
  bool ReadTransform8x8Flag(const Macroblock& mb);
  // Called for every block of intra macroblocks, so inline.
  QUOBRIN_ALWAYS_INLINE int ReadIntraPredMode(int predicted) {
    if (Decision(kPrevIntraPredModeFlag)) return predicted;
    int mode = 0;
    for (int bit = 0; bit < 3; ++bit) mode |= Decision(kRemIntraPredMode) << bit;
    return mode + (mode >= predicted);
  }
  uint32_t ReadChromaPredMode(const Macroblock& mb);
  uint32_t ReadRefIdx(const Macroblock& mb, int list, BlockArea area, int count);

  QUOBRIN_ALWAYS_INLINE MotionVector ReadMvd(const Macroblock& mb, int list, BlockArea area) {
    MbEdge::MvdSize size = mb.leftEdge->mvd[list][area.y];
    const MotionVector mvd = H264CabacDecodeMvd(size, mb.topEdge->mvd[list][area.x]);
    NoteMvd(mb, list, area, size);
    return mvd;
  }

  // Also for the areas that have no difference coded.
  QUOBRIN_ALWAYS_INLINE static void NoteMvd(const Macroblock& mb, int list, BlockArea area, MbEdge::MvdSize size = {}) {
    std::fill_n(&mb.topEdge->mvd[list][area.x], area.width, size);
    std::fill_n(&mb.leftEdge->mvd[list][area.y], area.height, size);
  }

  // Once a macroblock, so inline.
  QUOBRIN_ALWAYS_INLINE uint8_t ReadCodedBlockPattern(const Macroblock& mb) {
    const Neighbours& neighbours = mb.neighbours;
    const int top = neighbours.top->pattern;
    CabacEngine engine = engine_;
    int pattern = 0;
    int above = top >> 2;  // Its two lowest bits are those of the quarters above.
    for (const int y : {0, 2}) {
      const int left = neighbours.LeftOf(y)->pattern >> QuarterAt(3, neighbours.leftRow[y]);
      const int first = engine.DecodeDecision(contexts_[kLumaPattern + (~left & 1) + 2 * (~above & 1)]);
      above = first | engine.DecodeDecision(contexts_[kLumaPattern + (first ^ 1) + (~above & 2)]) << 1;
      pattern |= above << y;
    }
    if (hasChroma_) {
      const auto increment = [&](int least) { return (neighbours.left[0]->pattern >= least) + 2 * (top >= least); };
      if (engine.DecodeDecision(contexts_[kChromaPattern + increment(H264MbInfo::kChromaDcPattern)])) {
        const int hasAc =
            engine.DecodeDecision(contexts_[kChromaPattern + 4 + increment(H264MbInfo::kChromaAcPattern)]);
        pattern |= H264MbInfo::kChromaDcPattern << hasAc;
      }
    }
    engine_ = engine;
    return static_cast<uint8_t>(pattern);
  }

  // Mostly 0, which is one bin.
  QUOBRIN_ALWAYS_INLINE int ReadQpDelta() {
    if (Decision(kQpDelta + lastQpDeltaNonZero_)) return ReadNonZeroQpDelta();
    lastQpDeltaNonZero_ = false;
    return 0;
  }
  void NoteNoQpDelta() { lastQpDeltaNonZero_ = false; }

  // False if the macroblock's residual has been lost.
  static bool BeginResidual(const Macroblock& /*mb*/) { return true; }

  // Takes the counts of coefficients in the blocks to the left and above, and returns this block's. coded_block_flag
  // is decided here, so that the many blocks without coefficients cost no call.
  template <BlockKind kKind>
  QUOBRIN_ALWAYS_INLINE int ReadBlock(int left, int top, int16_t* block, const BlockCoding& coding, bool field) {
    const int increment = (left != 0) + 2 * (top != 0);
    if (kKind != BlockKind::kLuma8x8 &&
        !Decision(kResidualContexts[static_cast<int>(kKind)].codedBlockFlag + increment)) {
      return 0;
    }
    return H264CabacDecodeBlock<kKind>(block, coding, field);
  }

 private:
  // Some encoders leave out the last bits, which say nothing.
  static constexpr size_t kToleratedOverrun = 2;

  // Table 9-34: the first context of each syntax element.
  enum FirstContext {
    kMbTypeI = 3,
    kSkipFlagP = 11,
    kMbTypeP = 14,
    kMbTypePIntra = 17,
    kSubMbTypeP = 21,
    kSkipFlagB = 24,
    kMbTypeB = 27,
    kMbTypeBIntra = 32,
    kSubMbTypeB = 36,
    kMvdX = 40,
    kMvdY = 47,
    kRefIdx = 54,
    kQpDelta = 60,
    kChromaPredMode = 64,
    kPrevIntraPredModeFlag = 68,
    kRemIntraPredMode = 69,
    kFieldFlag = 70,
    kLumaPattern = 73,
    kChromaPattern = 77,
    kTransform8x8Flag = 399,
  };

  // Tables 9-34 and 9-40, by BlockKind. The pairs are for frame and for field macroblocks.
  struct ResidualContexts {
    int codedBlockFlag;
    int significant[2];
    int last[2];
    int level;
  };
  static constexpr ResidualContexts kResidualContexts[] = {
      {85, {105, 277}, {166, 338}, 227}, {89, {120, 292}, {181, 353}, 237},  {93, {134, 306}, {195, 367}, 247},
      {97, {149, 321}, {210, 382}, 257}, {101, {152, 324}, {213, 385}, 266}, {0, {402, 436}, {417, 451}, 426},
      {97, {149, 321}, {210, 382}, 257},
  };

  int Decision(int context) { return engine_.DecodeDecision(contexts_[context]); }
  // The bins of mb_qp_delta after a first 1.
  int ReadNonZeroQpDelta();
  // Bins of one context, the most significant first.
  uint32_t Decisions(int context, int count);

  uint32_t H264CabacDecodeIMbType(int firstContext, int laterContexts, bool inISlice);
  uint32_t H264CabacDecodePMbType();
  uint32_t H264CabacDecodeBMbType(const Neighbours& neighbours);
  // Replaces `left` by the size of the difference that it returns.
  MotionVector H264CabacDecodeMvd(MbEdge::MvdSize& left, MbEdge::MvdSize top);
  // The coefficients of a block whose coded_block_flag is 1 (or that has none: 8x8 blocks).
  template <BlockKind kKind>
  int H264CabacDecodeBlock(int16_t* block, const BlockCoding& coding, bool field);

  CabacEngine engine_;
  std::array<CabacContext, kCabacContextCount> contexts_;
  SliceType type_;
  bool hasChroma_;
  int skipContext_;
  bool lastQpDeltaNonZero_ = false;
  bool damaged_ = false;
};

}  // namespace quobrin::h264
