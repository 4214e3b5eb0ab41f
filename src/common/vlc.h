// Variable-length codes: look-up tables built from a list of code words, at compile time or once at run time.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "common/bit_reader.h"

namespace quobrin {

// One word of a prefix code and what it stands for.
struct VlcCode {
  constexpr VlcCode() = default;
  constexpr VlcCode(uint32_t codeBits, int codeLength, int meaning)
      : bits(codeBits), length(static_cast<int16_t>(codeLength)), value(static_cast<int16_t>(meaning)) {}

  // As the standards print it: {"0011", 5}.
  consteval VlcCode(const char* text, int meaning) : value(static_cast<int16_t>(meaning)) {
    for (; text[length] != '\0'; ++length) bits = bits << 1 | (text[length] == '1');
  }

  uint32_t bits = 0;
  int16_t length = 0;  // 1 to 32.
  int16_t value = 0;
};

// What a table answers for bits that begin no code word.
inline constexpr int kInvalidCode = INT16_MIN;

struct VlcEntry {
  int16_t value;
  // The bits to consume. Negative for a link: `value` is then the start of a further table, indexed by -length bits.
  int16_t length;
};

// A view of a built table. The first look-up resolves the codes of up to `rootBits` bits.
struct Vlc {
  QUOBRIN_ALWAYS_INLINE int Read(BitReader& bits) const {
    const VlcEntry entry = Find(bits);
    bits.Skip(entry.length);
    return entry.value;
  }

  // Leaves refilling to the caller: see BitReader::SkipCached.
  QUOBRIN_ALWAYS_INLINE int ReadCached(BitReader& bits) const {
    const VlcEntry entry = Find(bits);
    bits.SkipCached(entry.length);
    return entry.value;
  }

  const VlcEntry* entries = nullptr;
  int rootBits = 0;

 private:
  QUOBRIN_ALWAYS_INLINE VlcEntry Find(BitReader& bits) const {
    int width = rootBits;
    VlcEntry entry = entries[bits.Peek(width)];
    while (__builtin_expect(entry.length < 0, false)) {
      bits.SkipCached(width);
      width = -entry.length;
      entry = entries[static_cast<uint16_t>(entry.value) + bits.Peek(width)];
    }
    return entry;
  }
};

// Lays a code list out as tables. No table is indexed by more than `rootBits` bits (at most 13), and together they
// may have 65536 entries.
class VlcBuilder {
 public:
  // Returns how many entries the tables take. With a null `entries` it only counts them.
  static constexpr size_t Build(std::span<const VlcCode> codes, int rootBits, VlcEntry* entries) {
    VlcBuilder builder(codes, rootBits, entries);
    builder.AddTable(0, 0, rootBits);
    return builder.size_;
  }

 private:
  static constexpr int kMaxRootBits = 13;

  constexpr VlcBuilder(std::span<const VlcCode> codes, int rootBits, VlcEntry* entries)
      : codes_(codes), rootBits_(rootBits), entries_(entries) {}

  // Adds the table, indexed by `width` bits, of the codes that begin with `prefix`.
  constexpr void AddTable(uint64_t prefix, int prefixLength, int width) {
    const size_t start = size_;
    const size_t count = size_t{1} << width;
    size_ += count;
    if (entries_) std::fill_n(entries_ + start, count, VlcEntry{kInvalidCode, 0});

    // Per index, by how many bits its longest code exceeds this table.
    uint8_t excess[1 << kMaxRootBits];
    std::fill_n(excess, count, 0);
    for (const VlcCode& code : codes_) {
      const int length = code.length - prefixLength;
      if (length <= 0 || uint64_t{code.bits} >> length != prefix) continue;
      const size_t index = (uint64_t{code.bits} << width >> length) & (count - 1);
      if (length > width) {
        excess[index] = std::max(excess[index], static_cast<uint8_t>(length - width));
      } else if (entries_) {
        std::fill_n(entries_ + start + index, 1 << (width - length),
                    VlcEntry{code.value, static_cast<int16_t>(length)});
      }
    }

    for (size_t index = 0; index < count; ++index) {
      if (excess[index] == 0) continue;
      const int linkWidth = std::min<int>(excess[index], rootBits_);
      if (entries_) entries_[start + index] = {static_cast<int16_t>(size_), static_cast<int16_t>(-linkWidth)};
      AddTable(prefix << width | index, prefixLength + width, linkWidth);
    }
  }

  std::span<const VlcCode> codes_;
  int rootBits_;
  VlcEntry* entries_;
  size_t size_ = 0;
};

template <const auto& kCodes, int kRootBits>
inline constexpr auto kVlcEntries = [] {
  std::array<VlcEntry, VlcBuilder::Build(kCodes, kRootBits, nullptr)> entries{};
  VlcBuilder::Build(kCodes, kRootBits, entries.data());
  return entries;
}();

// The table of a constant code list, built by the compiler: kVlcFor<kCbpyCodes, 6>.Read(bits).
template <const auto& kCodes, int kRootBits>
inline constexpr Vlc kVlcFor{kVlcEntries<kCodes, kRootBits>.data(), kRootBits};

// A table built at run time, for formats with so many that they are better kept as code lengths.
class VlcTable {
 public:
  VlcTable() = default;
  VlcTable(std::span<const VlcCode> codes, int rootBits)
      : entries_(VlcBuilder::Build(codes, rootBits, nullptr)), rootBits_(rootBits) {
    VlcBuilder::Build(codes, rootBits, entries_.data());
  }

  Vlc view() const { return {entries_.data(), rootBits_}; }

 private:
  std::vector<VlcEntry> entries_;
  int rootBits_ = 0;
};

// The value of a code that stands for a coefficient, with the zeros before it.
struct RunLevel {
  static constexpr int Pack(int run, int level, bool last) { return level << 7 | run << 1 | int{last}; }
  static constexpr RunLevel Unpack(int value) { return {value >> 1 & 63, value >> 7, (value & 1) != 0}; }

  int run;    // 0 to 63.
  int level;  // The magnitude, 1 to 255.
  bool last;
};

// The usual special codes. They are negative, like kInvalidCode, so that one test finds all three.
inline constexpr int kEscapeCode = -1;
inline constexpr int kStuffingCode = -2;

}  // namespace quobrin
