// Writes the bits of hand-made streams.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string_view>

#include "common/vlc.h"
#include "support/clip.h"

namespace quobrin::test {

class BitWriter {
 public:
  // The low `count` bits, most significant first.
  BitWriter& Put(int64_t value, int count) {
    while (count-- > 0) {
      if (position_ % 8 == 0) bytes_.push_back(0);
      bytes_.back() |= (value >> count & 1) << (7 - position_++ % 8);
    }
    return *this;
  }

  // Such as "0010 11"; spaces are skipped.
  BitWriter& Put(std::string_view bits) {
    for (const char bit : bits) {
      if (bit != ' ') Put(bit == '1', 1);
    }
    return *this;
  }

  BitWriter& PutFlag(bool flag) { return Put(flag, 1); }

  BitWriter& PutCode(std::span<const VlcCode> codes, int value) {
    for (const VlcCode& code : codes) {
      if (code.value == value) return Put(code.bits, code.length);
    }
    throw std::invalid_argument("no code has this value");
  }

  BitWriter& AlignWith(bool bit) { return Put(bit ? -1 : 0, static_cast<int>(-position_ % 8)); }

  size_t position() const { return position_; }
  // The last byte is filled up with zeros.
  const Bytes& bytes() const { return bytes_; }

 private:
  Bytes bytes_;
  size_t position_ = 0;
};

}  // namespace quobrin::test
