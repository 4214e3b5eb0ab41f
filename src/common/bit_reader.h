// The bit reader on which every decoder's own readers build.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "common/arithmetic.h"

namespace quobrin {

using ByteSpan = std::span<const uint8_t>;

// Pure, so that calling it does not force a reader or its caller's state into memory.
[[gnu::cold, gnu::pure]] uint64_t LoadBigEndianTail(const uint8_t* data, size_t size, size_t at);

// The eight bytes from `at` on, with zeros for those past the end.
QUOBRIN_ALWAYS_INLINE uint64_t LoadBigEndian(const uint8_t* data, size_t size, size_t at) {
  static_assert(std::endian::native == std::endian::little);
  if (__builtin_expect(at + 8 > size, false)) return LoadBigEndianTail(data, size, at);
  uint64_t word;
  std::memcpy(&word, data + at, sizeof word);
  return __builtin_bswap64(word);
}

// Reads bits, most significant first. It never touches memory outside its data: past the end it yields zeros, and
// Overrun tells so afterwards.
//
// It is a small value: copy it to look ahead or to go back. A hot loop should work on a local copy and assign it back,
// which keeps the cache in registers however the loop's stores may alias.
class BitReader {
 public:
  // How many bits are always ready to peek at, and how many right after Refill.
  static constexpr int kMaxRead = 32;
  static constexpr int kBitsAfterRefill = 56;

  BitReader() : BitReader(ByteSpan()) {}
  explicit BitReader(ByteSpan data) : data_(data.data()), size_(data.size()) { Refill(); }

  // Counts are 0 to kMaxRead.
  QUOBRIN_ALWAYS_INLINE uint32_t Peek(int count) const {
    if (__builtin_constant_p(count) && count > 0) return static_cast<uint32_t>(cache_ >> (64 - count));
    return static_cast<uint32_t>(cache_ >> 1 >> (63 - count));
  }

  QUOBRIN_ALWAYS_INLINE void Skip(int count) {
    SkipCached(count);
    if (cached_ < kMaxRead) Refill();
  }

  QUOBRIN_ALWAYS_INLINE uint32_t Read(int count) {
    const uint32_t value = Peek(count);
    Skip(count);
    return value;
  }

  QUOBRIN_ALWAYS_INLINE bool ReadFlag() { return Read(1) != 0; }

  // Two's complement, 1 to kMaxRead bits.
  QUOBRIN_ALWAYS_INLINE int32_t ReadSigned(int count) { return SignExtend(Read(count), count); }

  // How many zeros come next, up to kMaxRead.
  QUOBRIN_ALWAYS_INLINE int PeekZeros() const { return std::countl_zero(Peek(kMaxRead)); }

  // Counts the bits before the first `stop` bit, which it reads too, or gives up after `limit` of them (at most 31).
  QUOBRIN_ALWAYS_INLINE int ReadUnary(bool stop, int limit) {
    const uint32_t next = Peek(kMaxRead);
    const int count = std::min(std::countl_zero(stop ? next : ~next), limit);
    Skip(count + (count < limit));
    return count;
  }

  // For the hottest loops, which avoid Skip's unpredictable branch: call Refill, peek at and SkipCached up to
  // kBitsAfterRefill bits, and call Refill again before any other use.
  QUOBRIN_ALWAYS_INLINE void SkipCached(int count) {
    cache_ <<= count;
    cached_ -= count;
  }

  QUOBRIN_ALWAYS_INLINE uint32_t ReadCached(int count) {
    const uint32_t value = Peek(count);
    SkipCached(count);
    return value;
  }

  QUOBRIN_ALWAYS_INLINE void Refill() {
    // Bits of a partly fitting byte are already in the cache; loading them again changes nothing.
    cache_ |= LoadBigEndian(data_, size_, next_) >> cached_;
    next_ += static_cast<unsigned>(63 - cached_) >> 3;
    cached_ |= kBitsAfterRefill;
  }

  // In bits from the start of the data.
  int64_t Position() const { return static_cast<int64_t>(next_) * 8 - cached_; }

  // A position far past the end is taken as one just past it.
  void Seek(int64_t position) {
    next_ = static_cast<size_t>(std::clamp<int64_t>(position >> 3, 0, static_cast<int64_t>(size_) + 64));
    cache_ = 0;
    cached_ = 0;
    Refill();
    Skip(static_cast<int>(position & 7));
  }

  // Negative after an overrun.
  int64_t BitsLeft() const { return static_cast<int64_t>(size_) * 8 - Position(); }
  bool Overrun() const { return BitsLeft() < 0; }

  int BitsToByteBoundary() const { return cached_ & 7; }
  void AlignToByte() { Skip(BitsToByteBoundary()); }

  ByteSpan data() const { return {data_, size_}; }

 private:
  uint64_t cache_ = 0;  // The next bit is the highest.
  int cached_ = 0;
  const uint8_t* data_;
  size_t size_;
  size_t next_ = 0;  // The first byte that is not wholly in the cache. It may lie past the end.
};

}  // namespace quobrin
