// The coefficients of one block: INTRADC and TCOEF, with the codes of H.263 annexes I and S and the levels of annex T.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstring>
#include <span>

#include "common/h263_syntax.h"
#include "common/scans.h"
#include "rvg2/macroblock.h"

namespace quobrin::rvg2 {

// The highest level that a TCOEF code of either list stands for.
inline constexpr int kMaxCodedLevel = [] {
  int highest = 0;
  for (const auto& codes :
       {std::span<const VlcCode>(kTcoefCodes), std::span<const VlcCode>(kAdvancedIntraTcoefCodes)}) {
    for (const VlcCode& code : codes) {
      if (code.value >= 0) highest = std::max(highest, RunLevel::Unpack(code.value).level);
    }
  }
  return highest;
}();

using LevelTable = std::array<int16_t, 2 * (kMaxCodedLevel + 1)>;

// The coefficients of every coded level and sign, by SignedEvent::SignedLevel, for every quantiser.
constexpr std::array<LevelTable, kMaxQuant + 1> LevelTables(Dequantiser (*kind)(int quant)) {
  std::array<LevelTable, kMaxQuant + 1> tables{};
  for (int quant = 1; quant <= kMaxQuant; ++quant) {
    for (int level = 1; level <= kMaxCodedLevel; ++level) {
      for (const bool negative : {false, true}) {
        tables[quant][2 * level + negative] = static_cast<int16_t>(kind(quant).OfMagnitude(level, negative));
      }
    }
  }
  return tables;
}

inline constexpr auto kOrdinaryLevels = LevelTables(Dequantiser::Ordinary);
inline constexpr auto kAdvancedIntraLevels = LevelTables(Dequantiser::AdvancedIntra);

// A Dequantiser that looks the levels of codes up, which spares the loop over a block's codes a multiplication and a
// negation each. Escaped levels are worked out from the quantiser only when they come, which spares every block the
// set-up.
struct TabledDequantiser {
  static TabledDequantiser Ordinary(int quant) { return {kOrdinaryLevels[quant].data(), quant, false}; }
  static TabledDequantiser AdvancedIntra(int quant) { return {kAdvancedIntraLevels[quant].data(), quant, true}; }

  int OfEvent(int event) const { return byLevel[SignedEvent::SignedLevel(event)]; }
  int OfLevel(int level) const {
    return (advancedIntra ? Dequantiser::AdvancedIntra(quant) : Dequantiser::Ordinary(quant)).OfLevel(level);
  }

  const int16_t* byLevel;
  int quant;
  bool advancedIntra;
};

// A TCOEF code list laid out for the block loop. One look-up of the next bits gives, for every code that fits in them,
// how far the reader moves (bits 0-7), how far the scan moves (bits 8-15, with kLastAdvance added for a LAST code) and
// the level with its sign (SignedEvent::SignedLevel, bits 16-30): a single load, and a LAST code that ends the block
// found by the same test as one that overruns it. The escape, longer codes and invalid bits are negative, and go
// through `vlc`.
struct TcoefCodes {
  static constexpr int kLastAdvance = 128;
  static constexpr int Advance(int event) {
    return SignedEvent::Advance(event) + (SignedEvent::Last(event) ? kLastAdvance : 0);
  }

  Vlc vlc;
  const int32_t* fast;  // Indexed by the next vlc.rootBits bits.
};

template <const Vlc& kVlc>
inline constexpr auto kFastTcoefEntries = [] {
  std::array<int32_t, size_t{1} << kVlc.rootBits> fast{};
  for (size_t index = 0; index < fast.size(); ++index) {
    const VlcEntry entry = kVlc.entries[index];
    const int event = entry.value;
    fast[index] = -1;
    if (entry.length > 0 && event >= 0) {
      fast[index] = SignedEvent::SignedLevel(event) << 16 | TcoefCodes::Advance(event) << 8 | entry.length;
    }
  }
  return fast;
}();

inline constexpr TcoefCodes kFastTcoef{kTcoef, kFastTcoefEntries<kTcoef>.data()};
inline constexpr TcoefCodes kFastIntraTcoef{kIntraTcoef, kFastTcoefEntries<kIntraTcoef>.data()};

// A scan with each position as an entry keeps it, in the upper half of a word, so that it joins a level in one OR.
using PlacedScan = std::array<uint32_t, 64>;

template <const Scan& kScan>
inline constexpr PlacedScan kPlaced = [] {
  PlacedScan placed{};
  for (size_t i = 0; i < placed.size(); ++i) placed[i] = uint32_t{Rvg2CoefficientEntry::PositionOf(kScan[i])} << 16;
  return placed;
}();

// Appends at most 64 - `index` coefficients at `out`, beginning with place `index` of the scan. Like the loops of
// BitReader::SkipCached, it leaves the reader to be refilled before any other use, which blocks that follow one another
// do once, as each begins.
QUOBRIN_ALWAYS_INLINE BlockResult Rvg2DecodeTcoef(BitReader& bits, const TcoefCodes& codes, const PlacedScan& scan,
                                                  int index, TabledDequantiser dequantiser,
                                                  Rvg2CoefficientEntry*& out) {
  static_assert(std::endian::native == std::endian::little && offsetof(Rvg2CoefficientEntry, position) == 2);
  // A refill leaves room for this many of the longest codes. An escape refills by itself.
  constexpr int kCodesPerRefill = BitReader::kBitsAfterRefill / kMaxTcoefLength;
  // The coefficient is kept as the lower half of an entry. The place is unsigned, which spares widening it for each
  // look-up of the scan, and starts below 0 by wrapping around.
  const auto store = [&out, &scan](uint32_t place, uint32_t coefficient) {
    const uint32_t word = coefficient | scan[place];
    std::memcpy(out++, &word, sizeof word);
  };
  uint32_t place = static_cast<uint32_t>(index) - 1;
  for (;;) {
    bits.Refill();
    for (int i = 0; i < kCodesPerRefill; ++i) {
      const int32_t fast = codes.fast[bits.Peek(codes.vlc.rootBits)];
      uint32_t coefficient;
      if (fast >= 0) [[likely]] {
        // No level that has a code of its own can leave the range.
        bits.SkipCached(fast & 0xFF);
        place += static_cast<uint32_t>(fast) >> 8 & 0xFF;
        coefficient = static_cast<uint16_t>(dequantiser.byLevel[static_cast<uint32_t>(fast) >> 16]);
      } else if (const int code = codes.vlc.ReadCached(bits); code >= 0) {
        place += static_cast<uint32_t>(TcoefCodes::Advance(code));
        coefficient = static_cast<uint16_t>(dequantiser.OfEvent(code));
      } else {
        bits.Refill();
        if (code != kEscapeCode) return BlockResult::kBadCode;
        const RunLevel escaped = ReadEscapedEvent(bits, true);
        if (escaped.level == 0) return BlockResult::kBadCode;
        bits.Refill();
        place += static_cast<uint32_t>(escaped.run + 1 + (escaped.last ? TcoefCodes::kLastAdvance : 0));
        coefficient = static_cast<uint16_t>(ClipCoefficient(dequantiser.OfLevel(escaped.level)));
      }
      if (place >= 64) [[unlikely]] {
        place -= TcoefCodes::kLastAdvance;
        if (place >= 64) return BlockResult::kTooLong;
        store(place, coefficient);
        return BlockResult::kOk;
      }
      store(place, coefficient);
    }
  }
}

}  // namespace quobrin::rvg2
