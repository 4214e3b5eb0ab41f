// What a quantizer means for the coefficients.
#pragma once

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

inline constexpr int kMaxQuant = 31;

constexpr int DcStepOf(int quant) { return quant <= 4 ? 8 : quant / 2 + 6; }

constexpr QuantEntry Wmv3Quant(int quant, bool halfStep, bool uniform) {
  return {2 * quant + halfStep, uniform ? 0 : quant, quant <= 2 ? 2 * quant : DcStepOf(quant)};
}

inline QuantEntry PictureQuant(Format format, const PictureHeader& header) {
  const int quant = header.pquant;
  if (format == Format::kWmv3) return Wmv3Quant(quant, header.halfQuantStep, header.uniformQuant);
  return {2 * quant, (quant - 1) | 1, format == Format::kMsMpeg4V2 ? 8 : DcStepOf(quant)};
}

}  // namespace quobrin::wmv
