// The TCOEF codes of H.263 and its annex I, laid out so that one look-up reads a code, and the loop over a block's
// codes.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>

#include "common/h263_syntax.h"

namespace quobrin {

// A TCOEF event as the code lists below hold it: the level, its sign, the run with the coefficient itself, and LAST.
struct SignedEvent {
  static constexpr int Pack(RunLevel event, bool negative) {
    return event.level << 8 | int{negative} << 7 | (event.run + 1) << 1 | int{event.last};
  }

  static constexpr int Advance(int value) { return value >> 1 & 63; }
  static constexpr bool Last(int value) { return (value & 1) != 0; }
  // The level and the sign together: 2 * level + negative.
  static constexpr int SignedLevel(int value) { return value >> 7; }
};

// A TCOEF code list with each code's sign bit made part of it, so that one look-up reads both. The escape, which has no
// sign, leaves an empty place.
template <const auto& kCodes>
inline constexpr auto kSignedTcoefCodes = [] {
  std::array<VlcCode, 2 * std::size(kCodes)> codes{};
  auto next = codes.begin();
  for (const VlcCode& code : kCodes) {
    if (code.value < 0) {
      *next++ = code;
      continue;
    }
    for (const bool negative : {false, true}) {
      *next++ = {code.bits << 1 | negative, code.length + 1, SignedEvent::Pack(RunLevel::Unpack(code.value), negative)};
    }
  }
  return codes;
}();

inline constexpr Vlc kTcoef = kVlcFor<kSignedTcoefCodes<kTcoefCodes>, 11>;
inline constexpr Vlc kIntraTcoef = kVlcFor<kSignedTcoefCodes<kAdvancedIntraTcoefCodes>, 11>;

// With its sign, and the escape code included.
inline constexpr int kMaxTcoefLength = 13;
constexpr bool FitsTcoefLength(std::span<const VlcCode> codes) {
  return std::all_of(codes.begin(), codes.end(), [](const VlcCode& code) { return code.length <= kMaxTcoefLength; });
}
static_assert(FitsTcoefLength(kSignedTcoefCodes<kTcoefCodes>));
static_assert(FitsTcoefLength(kSignedTcoefCodes<kAdvancedIntraTcoefCodes>));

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

// The coefficients of every coded level and sign, by SignedEvent::SignedLevel, for every quantiser. The forbidden
// quantiser 0, which a damaged header can give, has what the formula gives too.
constexpr std::array<LevelTable, kMaxQuant + 1> LevelTables(Dequantiser (*kind)(int quant)) {
  std::array<LevelTable, kMaxQuant + 1> tables{};
  for (int quant = 0; quant <= kMaxQuant; ++quant) {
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

  int OfSignedLevel(int signedLevel) const { return byLevel[signedLevel]; }
  int OfLevel(int level) const {
    return (advancedIntra ? Dequantiser::AdvancedIntra(quant) : Dequantiser::Ordinary(quant)).OfLevel(level);
  }

  const int16_t* byLevel;
  int quant;
  bool advancedIntra;
};

// What follows the escape code, with a signed level. `extendedLevels` are those of annex T.
QUOBRIN_ALWAYS_INLINE RunLevel ReadEscapedEvent(BitReader& bits, bool extendedLevels) {
  constexpr int kExtendedLevel = -128;
  RunLevel event;
  event.last = bits.ReadFlag();
  event.run = static_cast<int>(bits.Read(6));
  event.level = bits.ReadSigned(8);
  if (extendedLevels && event.level == kExtendedLevel) {
    const uint32_t low = bits.Read(5);
    event.level = SignExtend(bits.Read(6) << 5 | low, 11);
  }
  return event;
}

enum class BlockResult { kOk, kBadCode, kTooLong };

// Reads a block's TCOEF codes from place `index` of the scan on, and calls store(place, coefficient) for each up to the
// one with LAST. Both are unsigned words: the place, which spares widening it for a look-up of the scan, and the
// coefficient's 16 bits, which join a packed entry without being extended again. readEscape(bits, event) reads what
// follows an escape code and answers whether it is valid. `dequantiser` is a Dequantiser or a TabledDequantiser. Like
// the hot loops that read through BitReader::SkipCached, it leaves the reader to be refilled before any other use.
template <typename Dequantise, typename ReadEscape, typename Store>
QUOBRIN_ALWAYS_INLINE BlockResult ReadTcoefs(BitReader& bits, const TcoefCodes& codes, int index,
                                             const Dequantise& dequantiser, ReadEscape readEscape, Store store) {
  // A refill leaves room for this many of the longest codes. An escape refills by itself.
  constexpr int kCodesPerRefill = BitReader::kBitsAfterRefill / kMaxTcoefLength;
  // Starts below 0 by wrapping around.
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
        coefficient =
            static_cast<uint16_t>(dequantiser.OfSignedLevel(static_cast<int>(static_cast<uint32_t>(fast) >> 16)));
      } else if (const int code = codes.vlc.ReadCached(bits); code >= 0) {
        place += static_cast<uint32_t>(TcoefCodes::Advance(code));
        coefficient = static_cast<uint16_t>(dequantiser.OfSignedLevel(SignedEvent::SignedLevel(code)));
      } else {
        bits.Refill();
        RunLevel escaped;
        if (code != kEscapeCode || !readEscape(bits, escaped)) return BlockResult::kBadCode;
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

}  // namespace quobrin
