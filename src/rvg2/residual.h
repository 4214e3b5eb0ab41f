// The coefficients of one block: INTRADC and TCOEF, with the codes of H.263 annexes I and S and the levels of annex T.
#pragma once

#include <algorithm>
#include <array>
#include <optional>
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

// Appends at most 64 - `index` coefficients at `out`, beginning with place `index` of the scan.
QUOBRIN_ALWAYS_INLINE BlockResult Rvg2DecodeTcoef(BitReader& bits, Vlc codes, const Scan& scan, int index,
                                                  TabledDequantiser dequantiser, Rvg2CoefficientEntry*& out) {
  const auto readEscape = [](BitReader& escape) {
    const RunLevel event = ReadEscapedEvent(escape, true);
    return event.level != 0 ? std::optional(event) : std::nullopt;
  };
  return ReadTcoefs(bits, codes, index, dequantiser, readEscape, [&](int place, int16_t coefficient) {
    *out++ = {coefficient, scan[place]};
  });
}

}  // namespace quobrin::rvg2
