/*
 * Reads a macroblock's coded block pattern and scaled coefficients, and adds the resulting
 * residual to its samples. SelectCodes must run before Read, which takes its code tables from
 * there. Read leaves its results in pattern_, dcOnly_, blocks_ and lumaDc_, and AddAll then works
 * from these. Luma blocks come first in the masks, followed by those of Cb and Cr.
 */
#include "rv89/residual.h"

#include <algorithm>
#include <bit>

#include "rv89/tables.h"

namespace quobrin::rv89 {
namespace {

struct BlockParams {
  const BlockCodes& codes;
  int scaleFirst;  // Of the DC coefficient.
  int scaleNext;   // Of its two neighbours.
  int scaleRest;
};

QUOBRIN_ALWAYS_INLINE BlockMask ReadCbp(BitReader& bits, const CbpCodes& codes) {
  static constexpr uint8_t kSubTable[16] = {0, 0, 0, 1, 0, 1, 1, 2, 0, 1, 1, 2, 1, 2, 2, 3};
  static constexpr uint8_t kFirstBlockByBit[4] = {10, 8, 2, 0};
  static constexpr BlockMask kCb = 1 << kFirstCbBlock, kCr = 1 << kFirstCrBlock;
  static constexpr BlockMask kChromaBlocks[4] = {0, kCr, kCb, kCb | kCr};

  bits.Refill();
  const unsigned pattern = codes.pattern.ReadCached(bits);
  const Vlc subPatterns = codes.subPatterns[kSubTable[pattern & 15]];
  BlockMask mask = 0;
  for (unsigned quadrants = pattern & 15; quadrants != 0;) {
    // Quadrants are read from the highest bit down: pattern 0b1001 reads the upper left one,
    // placed at block 0, then the lower right one, placed at block 10.
    const int bit = std::bit_width(quadrants) - 1;
    quadrants ^= 1 << bit;
    mask |= subPatterns.ReadCached(bits) << kFirstBlockByBit[bit];
  }
  if (pattern >> 4 == 0) return mask;
  for (int place = 0; place < 4; ++place) {
    const unsigned planes = pattern >> (10 - 2 * place) & 3;
    const unsigned onePlane = planes == 1;  // A further bit tells which.
    // With `planes` at 1, a further bit of 0 selects Cr and 1 selects Cb. Otherwise the bit is
    // masked off here and not consumed below.
    mask |= kChromaBlocks[planes + (bits.Peek(1) & onePlane)] << place;
    bits.SkipCached(onePlane);
  }
  return mask;
}

QUOBRIN_ALWAYS_INLINE int ReadEscape(BitReader& bits, const Vlc& codes) {
  constexpr int kLastPlain = 23;
  bits.Refill();
  const int code = codes.ReadCached(bits);
  if (code <= kLastPlain) return code;
  const int suffixBits = code - kLastPlain;
  const int suffix = bits.Peek(suffixBits);
  bits.SkipCached(suffixBits);
  // The ranges join without gaps: code 24 has one suffix bit and gives 24 or 25, code 25 has two
  // and gives 26 to 29.
  return kLastPlain - 1 + (1 << suffixBits) + suffix;
}

// Reads a sign unless the level is 0. It does not branch, because levels are not predictable.
QUOBRIN_ALWAYS_INLINE int ReadSignAndScale(BitReader& bits, int level, int scale) {
  // Adding 8 rounds to the nearest sixteenth part, with ties going up: 24 gives 2 and -24 gives
  // -1. For level 0 the result is 0 whatever the peeked bit is, so that bit can stay unread.
  const int coefficient = (NegateIf(bits.Peek(1), level * scale) + 8) >> 4;
  bits.SkipCached(level != 0);
  return coefficient;
}

// A 2x2 group whose `levels` have been read. Its second level lies `kSecond` places after the first in the block, and
// its third `kThird`.
template <int kSecond, int kThird>
QUOBRIN_ALWAYS_INLINE void ReadGroup(BitReader& bits, int levels, const BlockParams& params, int16_t* group) {
  const auto forEachLevel = [&](auto read) __attribute__((always_inline)) {
    group[0] = read(levels >> 6, 3, params.scaleFirst);
    group[kSecond] = read(levels >> 4 & 3, 2, params.scaleNext);
    group[kThird] = read(levels >> 2 & 3, 2, params.scaleNext);
    group[kSecond + kThird] = read(levels & 3, 2, params.scaleRest);
  };

  // The first level escapes at 3, the others at 2. Adding 1 to the first makes a 3 carry into bit
  // 8, and a 2 elsewhere shows as its own high bit, so one mask tests all four.
  const bool hasEscape = ((levels + 0b01'00'00'00) & 0b1'00'10'10'10) != 0;
  if (!hasEscape) {
    forEachLevel([&](int level, int /*escapeLevel*/, int scale) __attribute__((always_inline)) {
      return static_cast<int16_t>(ReadSignAndScale(bits, level, scale));
    });
  } else {
    forEachLevel([&](int level, int escapeLevel, int scale) __attribute__((always_inline)) {
      if (level == escapeLevel) level += ReadEscape(bits, params.codes.escape);
      return SaturateToInt16(ReadSignAndScale(bits, level, scale));
    });
  }
}

QUOBRIN_ALWAYS_INLINE void ReadCoefficients(BitReader& bits, const BlockParams& params, CoefficientBlock& block) {
  constexpr int kRight = CoefficientIndex(0, 1);
  constexpr int kDown = CoefficientIndex(1, 0);
  const BlockCodes& codes = params.codes;
  const BlockParams rest = {codes, params.scaleRest, params.scaleRest, params.scaleRest};

  bits.Refill();
  const int first = codes.first.ReadCached(bits);
  ReadGroup<kRight, kDown>(bits, first >> 3, params, &block[0]);
  if ((first & 7) == 0) return;
  // The low three bits of `first` tell which other groups are coded. Groups left out are not
  // written, so the block has to be zero beforehand.
  if (first & 4) ReadGroup<kRight, kDown>(bits, codes.second.ReadCached(bits), rest, &block[2 * kRight]);
  bits.Refill();
  // This group is read transposed: its second level lies below the first, not beside it.
  if (first & 2) ReadGroup<kDown, kRight>(bits, codes.second.ReadCached(bits), rest, &block[2 * kDown]);
  if (first & 1) ReadGroup<kRight, kDown>(bits, codes.third.ReadCached(bits), rest, &block[2 * (kRight + kDown)]);
}

void ReadBlocks(BitReader& reader, BlockMask mask, BlockParams params, CoefficientBlock* blocks) {
  // The work is done on a copy, which must be stored back at the end, or the caller would read the
  // same bits again.
  BitReader bits = reader;
  for (; mask != 0; mask &= mask - 1) ReadCoefficients(bits, params, blocks[std::countr_zero(mask)]);
  bits.Refill();
  reader = bits;
}

BlockMask ReadPattern(BitReader& reader, const CbpCodes& codes) {
  BitReader bits = reader;
  const BlockMask pattern = ReadCbp(bits, codes);
  bits.Refill();
  reader = bits;
  return pattern;
}

BlockParams LumaParams(const BlockCodes& codes, int qp) {
  return {codes, kQuantScale[qp], kQuantScale[qp], kQuantScale[qp]};
}

BlockParams ChromaParams(const BlockCodes& codes, int qp) {
  return {codes, kQuantScaleChromaDc[qp], kQuantScaleChromaAc[qp], kQuantScaleChromaAc[qp]};
}

}  // namespace

int CodingQp(int vlcShift, int qp) {
  if (qp > 25 || (vlcShift != 1 && vlcShift != 2)) return std::min(qp, kMaxCodingQp);
  // This affects only the choice of codes, while scaling keeps the plain quantiser. With a shift
  // of 2, 18 becomes 28 but 19 becomes 24.
  return qp + (vlcShift == 2 && qp < 19 ? 10 : 5);
}

void Residual::SelectCodes(int qp) {
  const int codingQp = CodingQp(header_.vlcShift, qp);
  intraCodes_ = &IntraCodesFor(codingQp);
  if (header_.type != PictureType::kI) interCodes_ = &InterCodesFor(codingQp);
}

BlockMask Residual::Read(BitReader& bits, MbType type, int qp) {
  const CodeSet& codes = IsIntra(type) ? *intraCodes_ : *interCodes_;
  // Clears what the previous macroblock left, or AddAll would add its DC values again.
  dcOnly_ = 0;
  if (HasSeparateDc(type)) {
    ReadWithSeparateDc(bits, type, qp);
  } else {
    pattern_ = ReadPattern(bits, codes.cbp);
    if (pattern_ & kLumaBlocks) ReadBlocks(bits, pattern_ & kLumaBlocks, LumaParams(codes.luma, qp), blocks_.data());
  }
  if (pattern_ & ~kLumaBlocks) {
    ReadBlocks(bits, pattern_ & ~kLumaBlocks, ChromaParams(codes.chroma, qp), blocks_.data());
  }
  return pattern_;
}

void Residual::ReadWithSeparateDc(BitReader& bits, MbType type, int qp) {
  // Luma uses the intra codes here even for an inter type, while Read takes the chroma codes by
  // type.
  pattern_ = ReadPattern(bits, intraCodes_->separateDcCbp);

  BlockParams dcParams = LumaParams(intraCodes_->dcBlock, qp);
  if (!isRv8_) {
    dcParams.scaleFirst = dcParams.scaleNext = (IsIntra(type) ? kQuantScaleIntraDc : kQuantScaleInterDc)[qp];
  } else if (header_.type == PictureType::kI) {
    dcParams.scaleFirst = dcParams.scaleNext = dcParams.scaleRest = kQuantScaleRv8IntraDc[qp];
  }
  // Block 0 serves briefly as the block of DC coefficients, so these must be transformed into
  // lumaDc_ before its own coefficients are read.
  ReadBlocks(bits, 1, dcParams, blocks_.data());
  lumaDc_ = LumaDcTransform(blocks_[0]);

  ReadBlocks(bits, pattern_ & kLumaBlocks, LumaParams(intraCodes_->separateDcLuma, qp), blocks_.data());
  for (BlockMask mask = pattern_ & kLumaBlocks; mask != 0; mask &= mask - 1) {
    blocks_[std::countr_zero(mask)][0] = lumaDc_[std::countr_zero(mask)];
  }
  // Luma blocks without coefficients of their own still get their DC value, by the shorter path in
  // AddAll.
  dcOnly_ = ~pattern_ & kLumaBlocks;
}

void Residual::AddAll(const MbSamples& samples) {
  const auto lumaBlock = [&](unsigned block) {
    return samples.luma + block / 4 * 4 * samples.lumaStride + block % 4 * 4;
  };
  for (BlockMask mask = dcOnly_; mask != 0; mask &= mask - 1) {
    const int block = std::countr_zero(mask);
    kernels_.addDc4x4(lumaBlock(block), samples.lumaStride, lumaDc_[block]);
  }
  for (BlockMask mask = pattern_ & kLumaBlocks; mask != 0; mask &= mask - 1) {
    const int block = std::countr_zero(mask);
    kernels_.transform4x4(lumaBlock(block), samples.lumaStride, blocks_[block]);
  }
  for (BlockMask mask = pattern_ & ~kLumaBlocks; mask != 0; mask &= mask - 1) {
    const unsigned block = std::countr_zero(mask);
    uint8_t* const plane = block < kFirstCrBlock ? samples.cb : samples.cr;
    // The two lowest bits of the block number give its place in the plane, which relies on each
    // plane's first number being a multiple of four.
    kernels_.transform4x4(plane + block / 2 % 2 * 4 * samples.chromaStride + block % 2 * 4, samples.chromaStride,
                          blocks_[block]);
  }
}

}  // namespace quobrin::rv89
