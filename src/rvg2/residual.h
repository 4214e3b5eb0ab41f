// The coefficients of one block: INTRADC and TCOEF, with the codes of H.263 annexes I and S and the levels of annex T.
#pragma once

#include <optional>

#include "common/h263_syntax.h"
#include "common/scans.h"
#include "rvg2/macroblock.h"

namespace quobrin::rvg2 {

// Appends at most 64 - `index` coefficients at `out`, beginning with place `index` of the scan.
QUOBRIN_ALWAYS_INLINE BlockResult Rvg2DecodeTcoef(BitReader& bits, Vlc codes, const Scan& scan, int index,
                                                  Dequantiser dequantiser, Rvg2CoefficientEntry*& out) {
  const auto readEscape = [](BitReader& escape) {
    const RunLevel event = ReadEscapedEvent(escape, true);
    return event.level != 0 ? std::optional(event) : std::nullopt;
  };
  return ReadTcoefs(bits, codes, index, dequantiser, readEscape, [&](int place, int16_t coefficient) {
    *out++ = {coefficient, scan[place]};
  });
}

}  // namespace quobrin::rvg2
