/*
 * Decodes residual blocks, PCM samples and coded block patterns from a CAVLC slice. A block is
 * read as a token holding its count of coefficients and trailing ones, then the levels, then the
 * total of zeros among them and the runs that place each level. H264ReadResidualBlock does this on
 * a local copy of the reader and writes it back, setting damaged_ if the token or the coefficients
 * cannot be read. In a partitioned slice ChoosePartition must come first, because it picks the
 * reader that the blocks use.
 */
#include "h264/slice/cavlc.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "h264/slice/cavlc_tables.h"

namespace quobrin::h264 {
namespace {

// One look-up of kBits for each of a family of short codes. Bits that begin no code give a value beyond any limit.
template <size_t kRows, int kBits>
struct ShortCodes {
  struct Entry {
    uint8_t value = UINT8_MAX;
    // Zero for bits that begin no code, so a failed look-up consumes nothing and ReadRunBefore can
    // read the same bits again.
    uint8_t length = 0;
  };

  // Longer codes are left out.
  consteval explicit ShortCodes(const char* const (&codes)[kRows][16]) {
    for (size_t row = 0; row < kRows; ++row) {
      for (int value = 0; value < 16 && codes[row][value]; ++value) {
        const std::string_view code = codes[row][value];
        if (code.size() > kBits) continue;
        size_t bits = 0;
        for (const char bit : code) bits = bits << 1 | (bit == '1');
        // A code shorter than kBits fills every entry that starts with it. With kBits 5, "011" is
        // 3 and fills the 4 entries from 12 to 15.
        std::fill_n(&entries[row][bits << (kBits - code.size())], 1 << (kBits - code.size()),
                    Entry{static_cast<uint8_t>(value), static_cast<uint8_t>(code.size())});
      }
    }
  }

  QUOBRIN_ALWAYS_INLINE int ReadCached(BitReader& bits, size_t row) const {
    const Entry entry = entries[row][bits.Peek(kBits)];
    bits.SkipCached(entry.length);
    return entry.value;
  }

  Entry entries[kRows][1 << kBits] = {};
};

constexpr ShortCodes<15, 9> kTotalZerosTables(kTotalZerosCodes);
constexpr ShortCodes<3, 3> kTotalZerosChromaDc420Tables(kTotalZerosChromaDc420Codes);
constexpr ShortCodes<7, 5> kTotalZerosChromaDc422Tables(kTotalZerosChromaDc422Codes);
constexpr ShortCodes<7, 3> kRunBeforeTable(kRunBeforeCodes);

constexpr int kTokenBits = 8;
// Indexed by the expected count, capped at 8: 0 and 1 share a table, as do 2 and 3, and 4 to 7.
constexpr const VlcEntry* kCoeffTokenTables[] = {
    kVlcFor<kCoeffTokenBelow2, kTokenBits>.entries, kVlcFor<kCoeffTokenBelow2, kTokenBits>.entries,
    kVlcFor<kCoeffTokenBelow4, kTokenBits>.entries, kVlcFor<kCoeffTokenBelow4, kTokenBits>.entries,
    kVlcFor<kCoeffTokenBelow8, kTokenBits>.entries, kVlcFor<kCoeffTokenBelow8, kTokenBits>.entries,
    kVlcFor<kCoeffTokenBelow8, kTokenBits>.entries, kVlcFor<kCoeffTokenBelow8, kTokenBits>.entries,
    kVlcFor<kCoeffTokenFrom8, kTokenBits>.entries};

template <int kMaxCount>
QUOBRIN_ALWAYS_INLINE int ReadCoeffToken(BitReader& bits, int expected) {
  if constexpr (kMaxCount == 4) return kVlcFor<kCoeffTokenChromaDc420, kTokenBits>.ReadCached(bits);
  if constexpr (kMaxCount == 8) return kVlcFor<kCoeffTokenChromaDc422, kTokenBits>.ReadCached(bits);
  return Vlc{kCoeffTokenTables[std::min(expected, 8)], kTokenBits}.ReadCached(bits);
}

// The row is count - 1, so count must be at least 1. Bits without a code give 255, which the
// caller's check of the index rejects.
template <int kMaxCount>
QUOBRIN_ALWAYS_INLINE int ReadTotalZeros(BitReader& bits, int count) {
  if constexpr (kMaxCount == 4) return kTotalZerosChromaDc420Tables.ReadCached(bits, count - 1);
  if constexpr (kMaxCount == 8) return kTotalZerosChromaDc422Tables.ReadCached(bits, count - 1);
  return kTotalZerosTables.ReadCached(bits, count - 1);
}

// The codes that the table lacks are a run of zeros and a one.
QUOBRIN_ALWAYS_INLINE int ReadRunBefore(BitReader& bits, int zerosLeft) {
  const int run = kRunBeforeTable.ReadCached(bits, std::min(zerosLeft, 7) - 1);
  if (run != UINT8_MAX) [[likely]] {
    return run;
  }
  // The prefix 0001 has 3 zeros and gives a run of 7. The cap of 12 gives 16, more than the zeros
  // that can be left, so the caller rejects it.
  const int zeros = std::min(bits.PeekZeros(), 12);
  bits.SkipCached(zeros + 1);
  return zeros + 4;
}

// Clause 9.2.2.1. Negative for a prefix that no valid level has. Takes up to 47 bits.
QUOBRIN_ALWAYS_INLINE int ReadLevelCode(BitReader& bits, int suffixLength) {
  constexpr int kEscapePrefix = 15;
  constexpr int kMaxPrefix = 24;
  const int prefix = bits.PeekZeros();
  int base = prefix << suffixLength;
  if (prefix >= kEscapePrefix - 1) [[unlikely]] {
    if (prefix > kMaxPrefix) return -1;
    if (prefix >= kEscapePrefix) {
      // Prefix 15 has a 12-bit suffix and adds nothing to the shifted base, since 1 << 12 cancels
      // the 4096. Prefix 16 adds 4096, just past the largest suffix of prefix 15.
      base = (kEscapePrefix << std::max(suffixLength, 1)) + (1 << (prefix - 3)) - 4096;
      suffixLength = prefix - 3;
    } else if (suffixLength == 0) {
      // Prefix 14 without a suffix length takes 4 bits and covers codes 14 to 29, and the escape
      // goes on from 30.
      suffixLength = 4;
    }
  }
  bits.SkipCached(prefix + 1);
  const int suffix = static_cast<int>(bits.Peek(suffixLength));
  bits.SkipCached(suffixLength);
  return base + suffix;
}

// From the highest frequency down.
QUOBRIN_ALWAYS_INLINE bool H264ReadLevels(BitReader& bits, int count, int trailingOnes, int* levels) {
  constexpr int kMaxSuffixLength = 6;
  const int signs = static_cast<int>(bits.Peek(3));
  bits.SkipCached(trailingOnes);
  // All three signs are taken without a branch, the first from the highest bit. Those beyond
  // trailingOnes are overwritten below or not used.
  levels[0] = 1 - (signs >> 1 & 2);
  levels[1] = 1 - (signs & 2);
  levels[2] = 1 - (signs << 1 & 2);

  int suffixLength = count > 10 && trailingOnes < 3;
  int bias = trailingOnes < 3 ? 2 : 0;  // The first level cannot then be another one.
  for (int i = trailingOnes; i < count; ++i) {
    bits.Refill();
    const int code = ReadLevelCode(bits, suffixLength);
    if (code < 0) return false;
    // Codes 0 and 1 stand for 1 and -1, or for 2 and -2 while the bias is 2. The bias is even, so
    // the lowest bit remains the sign.
    const int magnitude = (code + std::exchange(bias, 0) + 2) >> 1;
    levels[i] = NegateIf(code & 1, magnitude);
    suffixLength += suffixLength == 0;
    // Tested after the step from 0 to 1, so a first magnitude above 3 moves the length from 0
    // straight to 2.
    suffixLength += (magnitude > 3 << (suffixLength - 1)) & (suffixLength < kMaxSuffixLength);
  }
  return true;
}

// The rest of a block after its token. The runs of one block together take less than a refill gives.
template <int kMaxCount>
QUOBRIN_ALWAYS_INLINE bool ReadCoefficients(BitReader& bits, int count, int trailingOnes, int16_t* block,
                                            const BlockCoding& coding) {
  int levels[16];
  if (!H264ReadLevels(bits, count, trailingOnes, levels)) return false;
  bits.Refill();
  int zerosLeft = count < kMaxCount ? ReadTotalZeros<kMaxCount>(bits, count) : 0;
  // The position of the highest coefficient. With 3 coefficients and 2 zeros it is 4; runs of 1
  // and 0 put the others at 2 and 1.
  int index = count + zerosLeft - 1;
  if (index >= kMaxCount) return false;

  coding.Store(block, index, levels[0]);
  for (int i = 1; i < count; ++i) {
    const int run = zerosLeft > 0 ? ReadRunBefore(bits, zerosLeft) : 0;
    zerosLeft -= run;
    // While zerosLeft is not negative, index cannot be either, as it equals zerosLeft plus the
    // number of levels still to place. So this check must precede the store.
    if (zerosLeft < 0) return false;
    index -= run + 1;
    coding.Store(block, index, levels[i]);
  }
  return true;
}

}  // namespace

// The slice is kept by reference and must outlive this object. stopBit_ is found from bits_, so
// bits_ must stay declared before it.
H264Cavlc::H264Cavlc(const Slice& slice)
    : slice_(slice),
      bits_(slice.partitions[kMainPartition].Reader()),
      intraBits_(slice.partitions[kIntraPartition].Reader()),
      interBits_(slice.partitions[kInterPartition].Reader()),
      stopBit_(H264FindRbspStopBit(bits_.data())),
      hasChroma_(slice.header.sps->chromaFormat != ChromaFormat::kMonochrome) {}

ByteSpan H264Cavlc::ReadPcmSamples(size_t count) {
  BitReader& bits = slice_.partitionId ? intraBits_ : bits_;
  bits.AlignToByte();
  const int64_t start = bits.Position();
  // Seeking past the samples first lets Overrun tell whether all of them are there. The span
  // returned points into the slice's data.
  bits.Seek(start + 8 * static_cast<int64_t>(count));
  return bits.Overrun() ? ByteSpan() : bits.data().subspan(static_cast<size_t>(start / 8), count);
}

// The code picks the row and inter or not the column, so the macroblock's type must already be in
// mb.info.
uint8_t H264Cavlc::ReadCodedBlockPattern(const Macroblock& mb) {
  const uint32_t code = H264ReadUe(bits_);
  const bool inter = mb.info->Is(H264MbInfo::kInter);
  if (hasChroma_) return code < std::size(kCodedBlockPatterns) ? kCodedBlockPatterns[code][inter] : 0;
  if (code < std::size(kMonochromeBlockPatterns)) return kMonochromeBlockPatterns[code][inter];
  damaged_ = true;
  return 0;
}

// A macroblock's counts of coefficients choose its neighbours' code tables, so the loss of them spreads.
bool H264Cavlc::ChoosePartition(const Macroblock& mb) {
  const bool intra = mb.info->Is(H264MbInfo::kIntra);
  const auto spoils = [&](const H264MbInfo* other) {
    // Under constrained intra prediction, an intra macroblock is not spoilt by an inter neighbour
    // whose residual is lost.
    const bool ignored = intra && slice_.header.pps->constrainedIntraPred && other->Is(H264MbInfo::kInter);
    return other->Is(H264MbInfo::kResidualLost) && !ignored;
  };
  residualBits_ = intra ? &intraBits_ : &interBits_;
  return slice_.partitions[intra ? kIntraPartition : kInterPartition].present() && !spoils(mb.neighbours.left[0]) &&
         !spoils(mb.neighbours.left[1]) && !spoils(mb.neighbours.top);
}

template <int kMaxCount>
int H264Cavlc::H264ReadResidualBlock(int expected, int16_t* block, const BlockCoding& coding) {
  BitReader bits = *residualBits_;
  const int token = ReadCoeffToken<kMaxCount>(bits, expected);
  // A block with too many coefficients is taken as empty.
  const int count = token >= 0 && token / 4 <= kMaxCount ? token / 4 : 0;
  if (token < 0 || (count > 0 && !ReadCoefficients<kMaxCount>(bits, count, token % 4, block, coding))) damaged_ = true;
  // The next block's token is read from the cached bits without a refill, so the reader is left
  // full.
  bits.Refill();
  *residualBits_ = bits;
  return count;
}

// The template is defined only here, so each count that ReadBlock asks for needs its
// instantiation.
template int H264Cavlc::H264ReadResidualBlock<4>(int, int16_t*, const BlockCoding&);
template int H264Cavlc::H264ReadResidualBlock<8>(int, int16_t*, const BlockCoding&);
template int H264Cavlc::H264ReadResidualBlock<15>(int, int16_t*, const BlockCoding&);
template int H264Cavlc::H264ReadResidualBlock<16>(int, int16_t*, const BlockCoding&);

}  // namespace quobrin::h264
