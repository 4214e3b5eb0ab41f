// The arithmetic decoder of CABAC (clause 9.3.1.2 and 9.3.3.2).
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>
#include <utility>

#include "common/bit_reader.h"
#include "h264/slice/cabac_tables.h"

namespace quobrin::h264 {

// 2 * pStateIdx + valMPS. Wider than it need be, because a store to a byte may alias anything.
using CabacContext = uint16_t;

// The range and the offset lie at the top of a machine word each, below one bit that stays clear so that the offset
// can be doubled in place. Below the offset come the bits read ahead, and then a single 1 that shows when they run low.
// A hot loop works on a local copy, which stays in registers.
class CabacEngine {
 public:
  // Whether a bin refills the bits ahead or leaves that to RefillDeferred or to a later bin's own refill. No more than
  // kDeferredBins bins may come between two refills: a decision takes at most 6 bits and a bypass bin 1, and after a
  // refill at least 22 bits are ahead on a 64-bit machine. On a 32-bit one, with 6, every bin refills.
  enum class Refill { kNow, kDeferred };
  static constexpr int kDeferredBins = 3;

  // Starts at `data[position]`. Past the end the data reads as zeros.
  CabacEngine(ByteSpan data, size_t position)
      : begin_(data.data()),
        end_(data.data() + data.size()),
        next_(static_cast<ptrdiff_t>(position) - static_cast<ptrdiff_t>(data.size())) {
    offset_ = Word{Fetch()} << (kHalfBits - 1) | Word{1} << (kHalfBits - 2);
  }

  // The shift that renormalises either range is known before the comparison: the likelier symbol leaves at least half
  // the range, so it needs at most one. Most bins are predictable enough that a branch, past which the processor runs
  // on, is faster than selecting without one (on x86-64 at 1080p by a twentieth).
  template <Refill kRefill = Refill::kNow>
  QUOBRIN_ALWAYS_INLINE int DecodeDecision(CabacContext& context) {
    const Word state = context;
    const size_t at = 4 * state + (range_ >> (kRangeShift + 6)) - 4;
    const Word lpsRange = kTables.lpsRanges[at];
    const Word mpsRange = range_ - lpsRange;
    const bool isLps = offset_ >= mpsRange;
    offset_ -= isLps ? mpsRange : 0;
    range_ = isLps ? lpsRange : mpsRange;
    const int shift = isLps ? kTables.lpsShifts[at] : static_cast<int>(mpsRange >> (kRangeShift + 8) ^ 1);
    const Word outcome = isLps ? ~state : state;
    context = kTables.nextStates[outcome + kStateCount];
    range_ <<= shift;
    offset_ <<= shift;
    RefillUnless<kRefill>();
    return static_cast<int>(outcome & 1);
  }

  template <Refill kRefill = Refill::kNow>
  QUOBRIN_ALWAYS_INLINE int DecodeBypass() {
    return DecodeBypassMask<kRefill>() + 1;
  }

  // Reads a sign for `magnitude`.
  template <Refill kRefill = Refill::kNow>
  QUOBRIN_ALWAYS_INLINE int DecodeSign(int magnitude) {
    const int positive = DecodeBypassMask<kRefill>();
    return positive - (magnitude ^ positive);
  }

  // Ends a run of bins whose refill was deferred.
  QUOBRIN_ALWAYS_INLINE void RefillDeferred() {
    if constexpr (kDefers) RefillIfLow();
  }

  QUOBRIN_ALWAYS_INLINE bool DecodeTerminate() {
    range_ -= Word{2} << kRangeShift;
    if (offset_ >= range_) return true;
    Renormalise();
    return false;
  }

  // The first byte of which no bit has entered the offset.
  size_t BytePosition() const {
    const int bitsAhead = kRangeShift - 1 - std::countr_zero(offset_);
    return static_cast<size_t>(end_ - begin_ + next_ - bitsAhead / 8);
  }

  // Whether BytePosition lies more than `tolerated` bytes past the end. Before the end is fetched, one comparison says.
  bool Overrun(size_t tolerated) const {
    const int bitsAhead = kRangeShift - 1 - std::countr_zero(offset_);
    return next_ > static_cast<ptrdiff_t>(tolerated) && next_ - bitsAhead / 8 > static_cast<ptrdiff_t>(tolerated);
  }

  ByteSpan data() const { return {begin_, end_}; }

 private:
  using Word = size_t;
  using HalfWord = std::conditional_t<sizeof(Word) == 8, uint32_t, uint16_t>;

  static constexpr int kBits = std::numeric_limits<Word>::digits;
  static constexpr int kHalfBits = kBits / 2;
  static constexpr int kRangeShift = kBits - 10;
  // The fewest bits ahead after a refill, when the marker lies in the lower half.
  static constexpr int kBitsAfterRefill = kRangeShift - kHalfBits;
  static constexpr bool kDefers = kBitsAfterRefill >= 6 * kDeferredBins;
  static_assert(kBitsAfterRefill >= 6, "one decision must fit");
  static constexpr size_t kStateCount = 128;

  // One object, so that a single register addresses all three tables.
  struct Tables {
    std::array<Word, 4 * kStateCount> lpsRanges;  // By state and the range's two bits below the top one.
    std::array<uint8_t, 4 * kStateCount> lpsShifts;
    // Around its middle: the state itself after the likelier symbol, and its complement after the other.
    std::array<uint8_t, 2 * kStateCount> nextStates;
  };

  static constexpr Tables kTables = [] {
    Tables tables{};
    for (size_t i = 0; i < tables.lpsRanges.size(); ++i) {
      tables.lpsRanges[i] = Word{kRangeTabLps[i / 8][i % 4]} << kRangeShift;
      tables.lpsShifts[i] = static_cast<uint8_t>(std::countl_zero(tables.lpsRanges[i]) - 1);
    }
    for (size_t state = 0; state < kStateCount; ++state) {
      const size_t mps = state & 1;
      tables.nextStates[kStateCount + state] = static_cast<uint8_t>(2 * kTransIdxMps[state / 2] + mps);
      tables.nextStates[kStateCount + ~state] =
          static_cast<uint8_t>(2 * kTransIdxLps[state / 2] + (state < 2 ? 1 - mps : mps));
    }
    return tables;
  }();

  // All ones for a bin of 0, else 0. Without a branch, since a bypass bin is as likely 0 as 1: the difference from the
  // range is negative for a 0, and then the range is added back.
  template <Refill kRefill>
  QUOBRIN_ALWAYS_INLINE int DecodeBypassMask() {
    const Word difference = (offset_ << 1) - range_;
    const Word isZero = static_cast<Word>(static_cast<std::make_signed_t<Word>>(difference) >> (kBits - 1));
    offset_ = difference + (range_ & isZero);
    RefillUnless<kRefill>();
    return static_cast<int>(isZero);
  }

  QUOBRIN_ALWAYS_INLINE void Renormalise() {
    if (range_ == 0) __builtin_unreachable();
    const int shift = std::countl_zero(range_) - 1;
    range_ <<= shift;
    offset_ <<= shift;
    RefillIfLow();
  }

  template <Refill kRefill>
  QUOBRIN_ALWAYS_INLINE void RefillUnless() {
    if (kRefill == Refill::kNow || !kDefers) RefillIfLow();
  }

  // The new bits begin where the marker is, and a new marker follows them.
  QUOBRIN_ALWAYS_INLINE void RefillIfLow() {
    if (static_cast<HalfWord>(offset_) != 0) [[likely]] {
      return;
    }
    if (offset_ == 0) __builtin_unreachable();
    const int shift = std::countr_zero(offset_) - kHalfBits;
    offset_ += (2 * Word{Fetch()} + 1 - (Word{1} << kHalfBits)) << shift;
  }

  QUOBRIN_ALWAYS_INLINE HalfWord Fetch() {
    const ptrdiff_t at = std::exchange(next_, next_ + ptrdiff_t{sizeof(HalfWord)});
    if (next_ > 0) [[unlikely]] {
      return FetchTail(end_, at);
    }
    HalfWord bytes;
    std::memcpy(&bytes, end_ + at, sizeof bytes);
    return static_cast<HalfWord>(__builtin_bswap32(bytes) >> (32 - kHalfBits));
  }

  [[gnu::cold, gnu::pure, gnu::noinline]] static HalfWord FetchTail(const uint8_t* end, ptrdiff_t at) {
    uint32_t bytes = 0;
    for (ptrdiff_t i = at; i < at + ptrdiff_t{sizeof(HalfWord)}; ++i) bytes = bytes << 8 | (i < 0 ? end[i] : 0);
    return static_cast<HalfWord>(bytes);
  }

  Word range_ = Word{510} << kRangeShift;
  Word offset_;
  // The hot loops need only the end and the distance from it, so that they keep one register free.
  const uint8_t* begin_;
  const uint8_t* end_;
  ptrdiff_t next_;  // The next byte to fetch, counted from the end: negative before it.
};

}  // namespace quobrin::h264
