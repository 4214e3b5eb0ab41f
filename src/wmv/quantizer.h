// What a quantizer means for the coefficients.
#pragma once

#include <algorithm>

#include "common/h263_syntax.h"
#include "wmv/headers.h"

namespace quobrin::wmv {

// A level L stands for L * step, moved away from zero by `offset`; an intra DC level for L * dcStep.
struct QuantEntry {
  int step;
  int offset;
  int dcStep;

  // The scale of the AC levels when they predict those of another quantizer.
  int index() const { return step - 1; }
};

// That of all MS-MPEG4 version 2 pictures. Only WMV3 has finer ones.
inline constexpr int kBaseDcStep = 8;

constexpr int DcStepOf(int quant) { return std::max(kBaseDcStep, quant / 2 + 6); }

constexpr QuantEntry Wmv3Quant(int quant, bool halfStep, bool uniform) {
  return {
      .step = 2 * quant + halfStep, .offset = uniform ? 0 : quant, .dcStep = quant <= 2 ? 2 * quant : DcStepOf(quant)};
}

inline QuantEntry PictureQuant(Format format, const PictureHeader& header) {
  const int quant = header.pquant;
  if (format == Format::kWmv3) return Wmv3Quant(quant, header.halfQuantStep, header.uniformQuant);
  const auto [step, offset] = Dequantiser::Ordinary(quant);
  return {step, offset, format == Format::kMsMpeg4V2 ? kBaseDcStep : DcStepOf(quant)};
}

}  // namespace quobrin::wmv
