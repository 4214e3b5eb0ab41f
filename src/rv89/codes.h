// The kinds of code that several syntax elements use.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <iterator>
#include <utility>

#include "common/bit_reader.h"
#include "common/vlc.h"

namespace quobrin::rv89 {

// Stands for an interleaved code that does not end within 63 bits, as past the end of the data.
inline constexpr uint32_t kEndlessCode = UINT32_MAX;

namespace detail {

struct ShortCode {
  uint8_t value;
  uint8_t length;  // 0 where a longer code begins.
};

inline constexpr int kShortCodeBits = 9;
inline constexpr auto kShortCodes = [] {
  std::array<ShortCode, 1 << kShortCodeBits> codes{};
  for (unsigned bits = 0; bits < codes.size(); ++bits) {
    int flag = kShortCodeBits - 1;
    unsigned number = 1;
    for (; flag > 0 && !(bits >> flag & 1); flag -= 2) number = number << 1 | (bits >> (flag - 1) & 1);
    if (bits >> flag & 1) codes[bits] = {static_cast<uint8_t>(number - 1), static_cast<uint8_t>(kShortCodeBits - flag)};
  }
  return codes;
}();

template <const auto& kLists, size_t kList>
inline constexpr auto kCodesOfList = [] {
  std::array<VlcCode, std::size(kLists[0])> codes;
  for (size_t i = 0; i < codes.size(); ++i) {
    const uint32_t marked = kLists[kList][i];
    if (marked != 0) {
      codes[i] = {marked - std::bit_floor(marked), static_cast<int>(std::bit_width(marked)) - 1, static_cast<int>(i)};
    }
  }
  return codes;
}();

template <const auto& kLists, int kRootBits, size_t... kList>
constexpr auto VlcsOfLists(std::index_sequence<kList...>) {
  return std::array{kVlcFor<kCodesOfList<kLists, kList>, kRootBits>...};
}

}  // namespace detail

// An Exp-Golomb code whose flags and value bits take turns: pairs of a 0 and a value bit, ended by a 1.
QUOBRIN_ALWAYS_INLINE uint32_t ReadInterleavedCode(BitReader& bits) {
  const detail::ShortCode code = detail::kShortCodes[bits.Peek(detail::kShortCodeBits)];
  if (code.length != 0) [[likely]] {
    bits.Skip(code.length);
    return code.value;
  }
  uint32_t number = 1;
  while (!bits.ReadFlag()) {
    if (number >> 31) return kEndlessCode;
    number = number << 1 | bits.Read(1);
  }
  return number - 1;
}

// One table for each list of code words. A word is written with a 1 before its first bit, or as 0 if there is none,
// and stands for its index in the list.
template <const auto& kLists, int kRootBits>
inline constexpr auto kVlcsFor = detail::VlcsOfLists<kLists, kRootBits>(std::make_index_sequence<std::size(kLists)>());

}  // namespace quobrin::rv89
