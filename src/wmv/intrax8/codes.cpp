/*
 * Reads the orientation, DC and AC symbols of an IntraX8 picture and turns the coefficients into
 * runs and signed levels. The code tables are built at compile time from lists of lengths, in a
 * fine and a coarse set between which the quantizer decides. X8CodeSet settles on one table per
 * kind when that kind first occurs, then reads a symbol and the extra bits that it calls for.
 */
#include "wmv/intrax8/codes.h"

#include <algorithm>
#include <array>
#include <bit>
#include <utility>

#include "wmv/intrax8/tables.h"
#include "wmv/tables.h"

namespace quobrin::wmv {
namespace {

// Each symbol in turn takes the smallest code of its length that is still free, which is not the canonical order.
template <size_t kCount>
constexpr std::array<VlcCode, kCount> AssignCodes(const uint8_t (&lengths)[kCount]) {
  constexpr int kTaken = -1;
  // What is free is at most one subtree per depth, and the deeper ones come first.
  std::array<int, 17> freeAt{};
  std::fill(freeAt.begin() + 1, freeAt.end(), kTaken);

  std::array<VlcCode, kCount> codes;
  for (size_t symbol = 0; symbol < kCount; ++symbol) {
    int depth = lengths[symbol];
    while (freeAt[depth] == kTaken) --depth;
    int code = std::exchange(freeAt[depth], kTaken);
    // Splits the free node down to the wanted depth, going left and freeing the right half.
    // Lengths 2, 1, 2 get the codes 00, 1 and 01. The slots written are empty, as the search above
    // found nothing free between.
    while (depth < lengths[symbol]) {
      code *= 2;
      freeAt[++depth] = code + 1;
    }
    codes[symbol] = VlcCode(code, depth, static_cast<int>(symbol));
  }
  return codes;
}

template <const auto& kLengths, size_t kRow>
constexpr auto kCodes = AssignCodes(kLengths[kRow]);

template <const auto& kLengths, size_t... kRows>
constexpr auto MakeChoices(std::index_sequence<kRows...>) {
  return std::array{msmpeg4::kCodeTableFor<kCodes<kLengths, kRows>, 7>...};
}

template <const auto& kLengths>
constexpr auto kChoices = MakeChoices<kLengths>(std::make_index_sequence<std::size(kLengths)>());

// The span views static tables, so X8CodeSet can keep pointers into it.
template <const auto& kFine, const auto& kCoarse>
std::span<const CodeTable> ChoicesFor(int pquant) {
  if (pquant < kCoarseQuant) return kChoices<kFine>;
  return kChoices<kCoarse>;
}

// An AC symbol whose extra bits add to its run or to its level. Levels count from 0 for a magnitude of 1.
struct AcRange {
  uint8_t run;
  uint8_t level;
  uint8_t runBits;
  uint8_t levelBits;
};

// The symbols below kAcRanges come first without and then with the end mark.
constexpr int kShortSymbols = 23;
constexpr int kFirstRange = 2 * kShortSymbols;
constexpr int kFirstLastRange = 59;
constexpr int kMixedSymbol = 73;
constexpr int kEscapeSymbol = 75;

constexpr AcRange kAcRanges[kMixedSymbol - kFirstRange] = {
    {16, 0, 3, 0}, {24, 0, 3, 0}, {4, 1, 2, 0},  {8, 1, 3, 0},  {32, 0, 5, 0}, {16, 1, 4, 0}, {0, 4, 0, 2},
    {0, 8, 0, 2},  {0, 12, 0, 2}, {0, 16, 0, 3}, {0, 24, 0, 3}, {1, 3, 0, 2},  {1, 7, 0, 3},  {16, 0, 2, 0},
    {20, 0, 2, 0}, {24, 0, 2, 0}, {28, 0, 2, 0}, {32, 0, 4, 0}, {48, 0, 4, 0}, {4, 1, 2, 0},  {8, 1, 3, 0},
    {16, 1, 4, 0}, {0, 4, 0, 2},  {0, 8, 0, 3},  {0, 16, 0, 4}, {1, 3, 0, 2},  {1, 7, 0, 3},
};

X8Coefficient ShortEvent(int index, bool last) {
  // Sixteen runs at level 0, four at 1, two at 2 and one at 3: index 17 is run 1, level 1.
  if (index < 16) return {index, 0, last};
  if (index < 20) return {index - 16, 1, last};
  if (index < 22) return {index - 20, 2, last};
  return {0, 3, last};
}

X8Coefficient MixedEvent(int extra, bool last) {
  const int value = extra >> 2;
  // The low two bits pick the shape and the upper three fill it: 22 is shape 2 with value 5, so
  // run 4 and level 5.
  switch (extra & 3) {
    case 0:
      return {2, value + 2, last};
    case 1:
      return {value + 3, 2, last};
    case 2:
      return {value % 2 + 3, value / 2 + 3, last};
    default:
      return {value % 4 + 5, value / 4 + 3, last};
  }
}

X8Coefficient ReadEvent(BitReader& bits, int symbol) {
  if (symbol < kFirstRange) return ShortEvent(symbol % kShortSymbols, symbol >= kShortSymbols);
  if (symbol < kMixedSymbol) {
    const AcRange& range = kAcRanges[symbol - kFirstRange];
    // Braces fix the order of the reads: the run's bits come before the level's.
    return {static_cast<int>(range.run + bits.Read(range.runBits)),
            static_cast<int>(range.level + bits.Read(range.levelBits)), symbol >= kFirstLastRange};
  }
  if (symbol < kEscapeSymbol) return MixedEvent(static_cast<int>(bits.Read(5)), symbol > kMixedSymbol);
  const auto extra = static_cast<int>(bits.Read(symbol == kEscapeSymbol ? 11 : 14));
  // One bit for the end mark, six for the run and the rest, four or seven, for the level.
  return {extra >> 1 & 63, extra >> 7, (extra & 1) != 0};
}

}  // namespace

std::span<const CodeTable> X8CodeChoices(X8CodeKind kind, int pquant) {
  // The comparisons rely on the order of X8CodeKind, so a new kind must go beside those that share
  // its lengths.
  if (kind <= kX8AcChroma) return ChoicesFor<kX8AcAFineLengths, kX8AcACoarseLengths>(pquant);
  if (kind <= kX8AcLateLuma) return ChoicesFor<kX8AcBFineLengths, kX8AcBCoarseLengths>(pquant);
  if (kind == kX8Orient) return ChoicesFor<kX8OrientFineLengths, kX8OrientCoarseLengths>(pquant);
  return ChoicesFor<kX8DcFineLengths, kX8DcCoarseLengths>(pquant);
}

int X8CodeSet::ReadSymbol(X8CodeKind kind) {
  if (!selected_[kind]) {
    const std::span<const CodeTable> choices = X8CodeChoices(kind, pquant_);
    // Eight choices would take three bits. A kind that does not occur costs none, so choosing
    // early would misplace the later reads.
    selected_[kind] = &choices[bits_.Read(std::countr_zero(choices.size()))];
  }
  return selected_[kind]->Read(bits_);
}

X8Coefficient X8CodeSet::DecodeDc(X8CodeKind kind) {
  constexpr int kSizes = 17;
  constexpr uint8_t kSmallest[kSizes] = {0, 1, 2, 3, 4, 5, 7, 9, 13, 17, 25, 33, 49, 65, 97, 129, 193};
  constexpr uint8_t kExtraBits[kSizes] = {0, 1, 1, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7};  // The last is the sign.
  const int symbol = ReadSymbol(kind);
  const auto extra = static_cast<int>(bits_.Read(kExtraBits[symbol % kSizes]));
  // Symbol 22 is size 5 with the end mark; extra bits 11 add 1 to the smallest value 5 and make it
  // negative, so -6.
  return {0, NegateIf((extra & 1) != 0, kSmallest[symbol % kSizes] + (extra >> 1)), symbol >= kSizes};
}

X8Coefficient X8CodeSet::DecodeAc(X8CodeKind kind) {
  X8Coefficient coef = ReadEvent(bits_, ReadSymbol(kind));
  // Levels count from 0 up to here, so the 1 has to be added before the sign.
  coef.level = NegateIf(bits_.ReadFlag(), coef.level + 1);
  return coef;
}

}  // namespace quobrin::wmv
