// Reading and dequantising the coefficients of one block.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

#include "common/dsp/idct.h"
#include "common/vlc.h"
#include "mpeg2/picture_job.h"
#include "mpeg2/tables.h"

namespace quobrin::mpeg2 {

enum class Standard { kMpeg1, kMpeg2 };

// A list of coefficient codes with their sign bits, so that one look-up finds all of a coefficient. The sign takes the
// place of RunLevel's `last`.
template <const auto& kCodes>
inline constexpr auto kSignedCodes = [] {
  std::array<VlcCode, 2 * std::size(kCodes) - 2> codes;  // The escape and the end of the block have no sign.
  auto next = codes.begin();
  for (const VlcCode& code : kCodes) {
    if (code.value < 0) {
      *next++ = code;
    } else {
      for (const int sign : {0, 1}) *next++ = VlcCode(code.bits << 1 | sign, code.length + 1, code.value | sign);
    }
  }
  return codes;
}();

inline constexpr int kCoefficientRootBits = 10;

// By intra_vlc_format.
inline constexpr const VlcEntry* kCoefficientTables[] = {
    kVlcEntries<kSignedCodes<kCoefficientCodesZero>, kCoefficientRootBits>.data(),
    kVlcEntries<kSignedCodes<kCoefficientCodesOne>, kCoefficientRootBits>.data(),
};

QUOBRIN_ALWAYS_INLINE int Mpeg2ReadDcDifferential(BitReader& bits, bool luma) {
  const int size = (luma ? kVlcFor<kDcSizeLumaCodes, 7> : kVlcFor<kDcSizeChromaCodes, 7>).ReadCached(bits);
  const int value = static_cast<int>(bits.ReadCached(size));
  bits.Refill();
  const int all = (1 << size) - 1;
  return value > all / 2 ? value : value - all;
}

// Fills a zeroed block, in which an intra block's DC is already set.
template <Standard kStandard, bool kIntra>
class BlockReader {
 public:
  BlockReader(const WeightedScan& scan, int quantiser, CoefficientBlock& block)
      : scan_(scan), quantiser_(quantiser), block_(block), sum_(kIntra ? block[0] : 0) {}

  // Returns whether the block has nothing but a DC. A damaged block ends at the fault, and keeps what came before.
  QUOBRIN_ALWAYS_INLINE bool Read(BitReader& bits, const VlcEntry* table) {
    if (!kIntra && bits.Peek(1) != 0) {  // The short code that only a first coefficient has.
      index_ = 0;
      Store(1, (bits.ReadCached(2) & 1) != 0);
    }
    while (true) {
      const VlcEntry entry = Find(bits, table);
      RunLevel coefficient = RunLevel::Unpack(entry.value);
      if (entry.value >= 0) [[likely]] {
        bits.SkipCached(entry.length);
      } else if (entry.value == kEndOfBlock) {
        bits.SkipCached(entry.length);
        return Finish();
      } else if (entry.value != kEscapeCode || !ReadEscape(bits, coefficient)) {
        return false;
      }
      index_ += coefficient.run + 1;
      if (index_ > kLastIndex) [[unlikely]] {
        bits.Refill();
        return false;
      }
      Store(coefficient.level, coefficient.last);
    }
  }

 private:
  static constexpr int kLastIndex = 63;
  static constexpr int kMaxCoefficient = 2047;

  // Refills while the look-up is under way: no code leaves fewer bits than that needs.
  static QUOBRIN_ALWAYS_INLINE VlcEntry Find(BitReader& bits, const VlcEntry* table) {
    VlcEntry entry = table[bits.Peek(kCoefficientRootBits)];
    bits.Refill();
    if (entry.length < 0) [[unlikely]] {
      const int width = -entry.length;
      entry = table[entry.value + (bits.Peek(kCoefficientRootBits + width) & ((1 << width) - 1))];
      entry.length += kCoefficientRootBits;
    }
    return entry;
  }

  // False, with nothing consumed, for a forbidden level.
  static QUOBRIN_ALWAYS_INLINE bool ReadEscape(BitReader& bits, RunLevel& coefficient) {
    constexpr int kPrefixLength = 6 + 6;  // The escape and the run.
    int length = kPrefixLength + (kStandard == Standard::kMpeg2 ? 12 : 8);
    int level = SignExtend(bits.Peek(length), length - kPrefixLength);
    if constexpr (kStandard == Standard::kMpeg2) {
      if (level == 0 || level < -kMaxCoefficient) return false;
    } else if (level == 0 || level == INT8_MIN) {
      length += 8;
      level = 2 * level + static_cast<int>(bits.Peek(length) & 0xFF);
      if (std::abs(level) <= INT8_MAX) return false;
    }
    coefficient = {static_cast<int>(bits.Peek(kPrefixLength) & 63), std::abs(level), level < 0};
    bits.SkipCached(length);
    return true;
  }

  QUOBRIN_ALWAYS_INLINE void Store(int level, bool negative) {
    const int step = scan_.weights[index_] * quantiser_;
    int magnitude = kIntra ? level * step >> 4 : (2 * level + 1) * step >> 5;
    if (kStandard == Standard::kMpeg1 && magnitude != 0) magnitude = (magnitude - 1) | 1;
    if (magnitude > kMaxCoefficient) [[unlikely]] {
      magnitude = kMaxCoefficient + negative;
    }
    sum_ ^= magnitude;
    block_[scan_.positions[index_]] = static_cast<int16_t>(NegateIf(negative, magnitude));
  }

  // MPEG-2's mismatch control makes the sum of the coefficients odd.
  QUOBRIN_ALWAYS_INLINE bool Finish() {
    const int toggle = kStandard == Standard::kMpeg2 ? ~sum_ & 1 : 0;
    block_[kLastIndex] = static_cast<int16_t>(block_[kLastIndex] ^ toggle);
    return (index_ | toggle) == 0;
  }

  const WeightedScan& scan_;
  const int quantiser_;
  CoefficientBlock& block_;
  int sum_;  // Only its lowest bit is kept right.
  int index_ = kIntra ? 0 : -1;
};

}  // namespace quobrin::mpeg2
