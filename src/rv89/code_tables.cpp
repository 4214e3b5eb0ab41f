/*
 * Turns the code-length strings into look-up tables and picks the set of tables that goes with a
 * quantiser. The quantiser selects a set number, and the first request for that number expands its
 * strings into a static array; later requests return the same object. Expansion deals out the code
 * words in canonical order and passes each symbol through a mapping to the value that the table
 * stores. The tables of a set lie one after another in its array, and the Vlc objects point into
 * it, so the array must outlive them.
 */
#include "rv89/code_tables.h"

#include <algorithm>
#include <span>
#include <string_view>
#include <utility>

#include "rv89/code_lengths.h"

namespace quobrin::rv89 {
namespace {

// The set changes at quantisers 10, 16, 20 and 25, and quantiser 30 goes back to set 0.
constexpr uint8_t kIntraSetByQp[kMaxCodingQp + 1] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1,
                                                     2, 2, 2, 2, 3, 3, 3, 3, 3, 4, 4, 4, 4, 4, 0};
constexpr uint8_t kInterSetByQp[kMaxCodingQp + 1] = {0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3,
                                                     3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 6, 6, 6, 6};

constexpr int kMaxLength = 16;
constexpr int kMaxRootBits = 9;
// What the largest set of each kind takes with that root.
constexpr size_t kIntraSetEntries = 12880;
constexpr size_t kInterSetEntries = 8048;

// From symbols to the values that the decoder works with.
int GroupValue(int symbol) { return symbol / 27 << 6 | symbol / 9 % 3 << 4 | symbol / 3 % 3 << 2 | symbol % 3; }
// The low three bits pass through unchanged. Symbol 403 is group 50 with bits 3; 50 has the digits
// 1, 2, 1, 2, which pack to 102, so the value is 102 * 8 + 3 = 819.
int FirstValue(int symbol) { return GroupValue(symbol >> 3) << 3 | (symbol & 7); }
int EscapeValue(int symbol) { return symbol; }
// The symbol's bits, from the highest down, go to bits 0, 1, 4 and 5, as a mask has four blocks to
// a row. Symbol 10 (binary 1010) gives 17, the left column.
int SubPatternValue(int symbol) {
  return (symbol >> 3 & 1) | (symbol >> 1 & 2) | (symbol & 2) << 3 | (symbol & 1) << 5;
}

// A digit of 2 is binary 10, and copying its high bit down makes it 3. Symbol 89 has the digits 0,
// 0, 1, 2 and luma bits 9: the digits pack to 6, become 7, and the value is 7 * 16 + 9 = 121.
int PatternValue(int symbol) {
  const int digits = GroupValue(symbol >> 4);
  const int bothPlanes = (digits & 0xAA) >> 1;
  return (digits | bothPlanes) << 4 | (symbol & 15);
}

int LengthOf(char digit) { return digit <= '9' ? digit - '0' : digit - 'A' + 10; }

// Lays out complete canonical codes in one pass each. VlcBuilder, which takes any code, searches the whole list for
// every subtable, and that would take longer than decoding a short clip.
class Expander {
 public:
  explicit Expander(std::span<VlcEntry> storage) : storage_(storage) {}

  Vlc Expand(std::string_view lengths, int (*valueOf)(int symbol)) {
    // Code words are aligned to the left of kMaxLength bits. Those of length n end where those of n + 1 begin.
    std::array<int, kMaxLength + 2> firstCode = {};
    int maxLength = 0;
    for (const char digit : lengths) {
      const int length = LengthOf(digit);
      if (length > 0) firstCode[length + 1] += 1 << (kMaxLength - length);
      maxLength = std::max(maxLength, length);
    }
    // The running sum turns the space taken by each length into its first code. For the lengths
    // "122", length 2 starts at 0x8000, so the words are 0, 10 and 11.
    for (int length = 1; length <= kMaxLength; ++length) firstCode[length + 1] += firstCode[length];

    const int rootBits = std::min(maxLength, kMaxRootBits);
    const std::span<VlcEntry> table = storage_;
    // The links must be written before any code: AddCode reads them, and the loop below moves
    // firstCode on.
    storage_ = storage_.subspan(AddLinks(table, firstCode, rootBits));

    for (size_t symbol = 0; symbol < lengths.size(); ++symbol) {
      const int length = LengthOf(lengths[symbol]);
      if (length == 0) continue;
      const int code = std::exchange(firstCode[length], firstCode[length] + (1 << (kMaxLength - length)));
      AddCode(table, rootBits, code, length, valueOf(static_cast<int>(symbol)));
    }
    return {table.data(), rootBits};
  }

  CbpCodes Expand(const CbpLengths& lengths) {
    CbpCodes codes{Expand(lengths.pattern, PatternValue)};
    for (int i = 0; i < 4; ++i) codes.subPatterns[i] = Expand(lengths.subPatterns[i], SubPatternValue);
    return codes;
  }

  BlockCodes Expand(const BlockLengths& lengths, Vlc escape) {
    return {Expand(lengths.first, FirstValue), Expand(lengths.second, GroupValue), Expand(lengths.third, GroupValue),
            escape};
  }

  CodeSet Expand(const SetLengths& lengths) {
    const Vlc escape = Expand(lengths.escape, EscapeValue);
    return {Expand(lengths.cbp), Expand(lengths.luma, escape), Expand(lengths.chroma, escape)};
  }

  IntraCodeSet Expand(const IntraSetLengths& lengths) {
    IntraCodeSet set{Expand(lengths.common), Expand(lengths.separateDcCbp)};
    // Both copies share luma's tables for the second, third and escape codes; only their first
    // codes are replaced.
    set.separateDcLuma = set.dcBlock = set.luma;
    set.separateDcLuma.first = Expand(lengths.separateDcFirst, FirstValue);
    set.dcBlock.first = Expand(lengths.dcBlockFirst, FirstValue);
    return set;
  }

 private:
  // Gives each root entry of longer codes a subtable for the longest, which is its last. Returns the table's size.
  static size_t AddLinks(std::span<VlcEntry> table, const std::array<int, kMaxLength + 2>& firstCode, int rootBits) {
    const int restBits = kMaxLength - rootBits;
    int size = 1 << rootBits;
    int length = rootBits + 1;
    // Starts at the first root entry that shorter codes leave free. The inner loop relies on a
    // complete code, whose last end is 1 << kMaxLength; with gaps it could run past firstCode.
    for (int root = firstCode[length] >> restBits; root < 1 << rootBits; ++root) {
      while (firstCode[length + 1] < (root + 1) << restBits) ++length;
      table[root] = {static_cast<int16_t>(size), static_cast<int16_t>(rootBits - length)};
      size += 1 << (length - rootBits);
    }
    return size;
  }

  static void AddCode(std::span<VlcEntry> table, int rootBits, int code, int length, int value) {
    int width = rootBits;
    int index = code >> (kMaxLength - rootBits);
    if (length > rootBits) {
      const VlcEntry link = table[index];
      width = -link.length;
      index = link.value + (code >> (kMaxLength - rootBits - width) & ((1 << width) - 1));
      length -= rootBits;
    }
    // A code fills every entry that begins with its bits. With 9 root bits, a code of length 11 in
    // a subtable of width 3 has 2 bits left and fills 2 entries.
    std::ranges::fill(table.subspan(index, 1 << (width - length)),
                      VlcEntry{static_cast<int16_t>(value), static_cast<int16_t>(length)});
  }

  std::span<VlcEntry> storage_;
};

template <const auto& kLengths, size_t kEntries, size_t kSet>
const auto& ExpandedSet() {
  static VlcEntry entries[kEntries];
  static const auto set = Expander(entries).Expand(kLengths[kSet]);
  return set;
}

template <const auto& kLengths, size_t kEntries, size_t... kSets>
const auto& SetAmong(int set, std::index_sequence<kSets...>) {
  // Going through function pointers means that only the requested set is expanded.
  static constexpr std::array kGetters = {&ExpandedSet<kLengths, kEntries, kSets>...};
  return kGetters[set]();
}

}  // namespace

// The quantiser must lie in 0 to kMaxCodingQp, as it indexes the array directly.
const IntraCodeSet& IntraCodesFor(int codingQp) {
  return SetAmong<kIntraSetLengths, kIntraSetEntries>(kIntraSetByQp[codingQp],
                                                      std::make_index_sequence<kIntraSetCount>());
}

const CodeSet& InterCodesFor(int codingQp) {
  return SetAmong<kInterSetLengths, kInterSetEntries>(kInterSetByQp[codingQp],
                                                      std::make_index_sequence<kInterSetCount>());
}

}  // namespace quobrin::rv89
