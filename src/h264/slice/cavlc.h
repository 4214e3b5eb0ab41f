// The syntax elements of slice data in CAVLC (clause 9.2). H264Cabac documents the operations.
#pragma once

#include <array>
#include <cstdint>

#include "h264/slice/dequant.h"
#include "h264/slice/macroblock.h"
#include "h264/syntax/exp_golomb.h"

namespace quobrin::h264 {

class H264Cavlc {
 public:
  static constexpr bool kIsCabac = false;

  explicit H264Cavlc(const Slice& slice);

  bool Failed() const { return damaged_ || bits_.Overrun() || residualBits_->Overrun(); }
  bool ReadEndOfSlice() const { return skipRun_ <= 0 && bits_.Position() >= stopBit_; }

  QUOBRIN_ALWAYS_INLINE bool ReadSkipFlag(const Macroblock& /*mb*/) {
    if (skipRun_ < 0) skipRun_ = static_cast<int>(std::min<uint32_t>(H264ReadUe(bits_), kMaxFrameMbs));
    return skipRun_-- > 0;
  }

  bool ReadFieldFlag(int /*neighbouringFieldPairs*/) { return bits_.ReadFlag(); }
  uint32_t ReadMbType(const Macroblock& /*mb*/) { return H264ReadUe(bits_); }
  uint32_t ReadSubMbType() { return H264ReadUe(bits_); }
  ByteSpan ReadPcmSamples(size_t count);
  bool ReadTransform8x8Flag(const Macroblock& /*mb*/) { return bits_.ReadFlag(); }

  int ReadIntraPredMode(int predicted) {
    const int code = static_cast<int>(bits_.Peek(4));
    const bool asPredicted = code >= 8;
    bits_.Skip(asPredicted ? 1 : 4);
    return asPredicted ? predicted : code + (code >= predicted);
  }

  uint32_t ReadChromaPredMode(const Macroblock& /*mb*/) { return H264ReadUe(bits_); }

  uint32_t ReadRefIdx(const Macroblock& /*mb*/, int /*list*/, BlockArea /*area*/, int count) {
    return count == 2 ? !bits_.ReadFlag() : H264ReadUe(bits_);
  }

  QUOBRIN_ALWAYS_INLINE MotionVector ReadMvd(const Macroblock& /*mb*/, int /*list*/, BlockArea /*area*/) {
    return {static_cast<int16_t>(H264ReadSe(bits_)), static_cast<int16_t>(H264ReadSe(bits_))};
  }

  static void NoteMvd(const Macroblock& /*mb*/, int /*list*/, BlockArea /*area*/) {}

  uint8_t ReadCodedBlockPattern(const Macroblock& mb);
  int ReadQpDelta() { return H264ReadSe(bits_); }
  static void NoteNoQpDelta() {}

  bool BeginResidual(const Macroblock& mb) { return !slice_.partitionId || ChoosePartition(mb); }

  // An 8x8 block is read as four kLuma4x4, with its scan interleaved.
  template <BlockKind kKind>
  QUOBRIN_ALWAYS_INLINE int ReadBlock(int left, int top, int16_t* block, const BlockCoding& coding, bool /*field*/) {
    // The mean of the neighbours that are there.
    const int sum = left + top;
    const int expected = (sum < MbEdge::kAbsentCount ? (sum + 1) >> 1 : sum) % MbEdge::kAbsentCount;
    // In the commonest context a single 1 is an empty block.
    constexpr bool kChromaDc = kKind == BlockKind::kChromaDc420 || kKind == BlockKind::kChromaDc422;
    if (!kChromaDc && (expected < 2) & residualBits_->Peek(1)) {
      residualBits_->Skip(1);
      return 0;
    }
    return H264ReadResidualBlock<CoefficientCount(kKind)>(expected, block, coding);
  }

 private:
  bool ChoosePartition(const Macroblock& mb);

  template <int kMaxCount>
  int H264ReadResidualBlock(int expected, int16_t* block, const BlockCoding& coding);

  const Slice& slice_;
  BitReader bits_;
  BitReader intraBits_;
  BitReader interBits_;
  BitReader* residualBits_ = &bits_;
  int64_t stopBit_;
  bool hasChroma_;
  int skipRun_ = -1;  // Negative while it is still to be read.
  bool damaged_ = false;
};

}  // namespace quobrin::h264
