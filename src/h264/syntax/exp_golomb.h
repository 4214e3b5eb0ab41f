// Exp-Golomb codes, and the end of a NAL unit's payload.
#pragma once

#include <bit>
#include <cstdint>

#include "common/bit_reader.h"

namespace quobrin::h264 {

// A code of 32 or more zeros, as past the end of the data, gives UINT32_MAX, which every range check refuses.
QUOBRIN_ALWAYS_INLINE uint32_t H264ReadUe(BitReader& bits) {
  const int zeros = bits.PeekZeros();
  if (2 * zeros < BitReader::kMaxRead) [[likely]] {
    return bits.Read(2 * zeros + 1) - 1;
  }
  bits.Skip(zeros);
  return zeros == BitReader::kMaxRead ? UINT32_MAX : bits.Read(zeros + 1) - 1;
}

QUOBRIN_ALWAYS_INLINE int32_t H264ReadSe(BitReader& bits) {
  const uint32_t code = H264ReadUe(bits) + 1;
  return NegateIf(code & 1, static_cast<int32_t>(code >> 1));
}

// Reads into `value` and tells whether it is at most `limit`.
template <typename Integer>
bool ReadUeUpTo(BitReader& bits, uint32_t limit, Integer& value) {
  const uint32_t code = H264ReadUe(bits);
  if (code > limit) return false;
  value = static_cast<Integer>(code);
  return true;
}

// The position of rbsp_stop_one_bit, which is how many bits of syntax come before it. 0 if there is none.
inline int64_t H264FindRbspStopBit(ByteSpan payload) {
  while (!payload.empty() && payload.back() == 0) payload = payload.first(payload.size() - 1);
  return payload.empty() ? 0 : static_cast<int64_t>(payload.size()) * 8 - 1 - std::countr_zero(payload.back());
}

inline bool H264MoreRbspData(const BitReader& bits) { return bits.Position() < H264FindRbspStopBit(bits.data()); }

}  // namespace quobrin::h264
