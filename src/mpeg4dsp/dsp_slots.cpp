/*
 * Matches block sizes, interpolation and inverse transforms to the scale and the vector unit, so
 * that callers need not tell the scales apart.
 */
#include "mpeg4dsp/dsp_slots.h"

namespace quobrin::mpeg4dsp {
namespace {

// Halving a side makes vectors twice as fine: half samples become quarters, which kQpel covers at
// half width, but quarter samples become eighths, which only kBilinear can do.
Interpolation LumaInterpolation(Scale scale, bool quarterSample) {
  if (scale == Scale()) return quarterSample ? Interpolation::kQpel : Interpolation::kHalfPel;
  return scale.x && !quarterSample ? Interpolation::kQpel : Interpolation::kBilinear;
}

}  // namespace

Mpeg4FamilyDspSlots FillMpeg4FamilyDspSlots(Scale scale, bool quarterSample) {
  const Interpolation luma = LumaInterpolation(scale, quarterSample);
  const Interpolation chroma = scale == Scale() ? Interpolation::kHalfPel : Interpolation::kBilinear;
  // At half width and full height, blocks are 4x8 and a macroblock's luma is 8x16.
  const int width = 8 >> scale.x;
  const int height = 8 >> scale.y;
  const IdctKernels& idct = BestKernels<IdctKernels>();
  return {
      .predictMb = {luma, 2 * width, 2 * height},
      .predictHalfMb = {luma, 2 * width, height},
      .predictBlock = {luma, width, height},
      .predictChroma = {chroma, width, height},
      .predictChromaHalf = {chroma, width, height / 2},
      .idctAdd = idct.Get(IdctOutput::kAdd, width, height),
      .idctPut = idct.Get(IdctOutput::kPut, width, height),
      .idctAddAllRows = idct.Get(IdctOutput::kAdd, width, 8),
      .idctPutAllRows = idct.Get(IdctOutput::kPut, width, 8),
      .scale = scale,
      .quarterSample = quarterSample,
      .mbWidth = 2 * width,
      .mbHeight = 2 * height,
  };
}

}  // namespace quobrin::mpeg4dsp
