// The boolean range decoder, which carries all of a VP6 frame but its first bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/bit_reader.h"

namespace quobrin::vp6 {

// Bytes past the end read as zeros. Like BitReader it is a small value, of which hot loops keep a local copy.
class Vp6RangeDecoder {
 public:
  Vp6RangeDecoder() = default;
  // Starts at byte `start`, which may lie past the end.
  Vp6RangeDecoder(ByteSpan frame, size_t start) : data_(frame.data()), size_(frame.size()), next_(start) {}

  // `probability` is the chance of a 0, in 256ths. For bits that the caller branches on.
  QUOBRIN_ALWAYS_INLINE bool ReadBool(uint32_t probability) {
    const uint32_t split = Split(probability);
    if (value_ >= Scaled(split)) {
      value_ -= Scaled(split);
      Normalise(range_ - split);
      return true;
    }
    Normalise(split);
    return false;
  }

  // The same without a branch, for bits that only go into a number.
  QUOBRIN_ALWAYS_INLINE int ReadBit(uint32_t probability) {
    const uint32_t split = Split(probability);
    const bool bit = value_ >= Scaled(split);
    Normalise(Select(bit, split));
    return bit;
  }

  // An even chance. It always shifts once, so the range can reach 256.
  QUOBRIN_ALWAYS_INLINE bool ReadBoolHalf() {
    Refill();
    const uint32_t split = (range_ + 1) >> 1;
    const bool bit = value_ >= Scaled(split);
    range_ = Select(bit, split) << 1;
    value_ <<= 1;
    --spareBits_;
    return bit;
  }

  int ReadLiteral(int bits) {
    int value = 0;
    while (bits-- > 0) value = value << 1 | int{ReadBoolHalf()};
    return value;
  }

  // Encoders leave out a few final bytes, so only reading well past the end means that the frame was cut short.
  bool Exhausted() const {
    constexpr int kLookAhead = 2;
    constexpr int kGrace = 4;
    const int64_t shifted = static_cast<int64_t>(next_) * 8 - 8 - spareBits_;
    return shifted / 8 + kLookAhead > static_cast<int64_t>(size_) + kGrace;
  }

 private:
  // The bits that are compared with the range are the top byte of a machine word.
  using Window = size_t;
  static constexpr int kWindowBits = 8 * sizeof(Window);

  static constexpr Window Scaled(uint32_t split) { return Window{split} << (kWindowBits - 8); }

  QUOBRIN_ALWAYS_INLINE uint32_t Split(uint32_t probability) {
    Refill();
    return 1 + ((range_ - 1) * probability >> 8);
  }

  // Moves the value into the chosen part of the range, and returns that part's size.
  QUOBRIN_ALWAYS_INLINE uint32_t Select(bool upper, uint32_t split) {
    const Window mask = Window{0} - upper;
    value_ -= Scaled(split) & mask;
    return split + ((range_ - 2 * split) & static_cast<uint32_t>(mask));
  }

  QUOBRIN_ALWAYS_INLINE void Normalise(uint32_t range) {
    const int shift = __builtin_clz(range) - 24;
    range_ = range << shift;
    value_ <<= shift;
    spareBits_ -= shift;
  }

  QUOBRIN_ALWAYS_INLINE void Refill() {
    if (spareBits_ >= 0) [[likely]] {
      return;
    }
    constexpr int kBytes = sizeof(Window) - 1;
    const auto bytes = static_cast<Window>(LoadBigEndian(data_, size_, next_) >> (64 - 8 * kBytes));
    value_ |= bytes << -spareBits_;
    spareBits_ += 8 * kBytes;
    next_ += kBytes;
  }

  Window value_ = 0;
  uint32_t range_ = 255;
  int spareBits_ = -8;  // Loaded below the top byte; negative while that byte lacks some.
  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
  size_t next_ = 0;
};

}  // namespace quobrin::vp6
