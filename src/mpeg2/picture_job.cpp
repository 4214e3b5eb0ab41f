/*
 * Gathers what the decoding of one picture needs, so that its slices can work from ready tables:
 * planes and strides, references, kernels, block targets and weighted scans. A field picture is
 * treated as a picture of half the rows whose lines lie two apart. The constructor first settles
 * the sizes and flags, which the reference and target set-up then reads.
 */
#include "mpeg2/picture_job.h"

#include "common/scans.h"

namespace quobrin::mpeg2 {
namespace {

WeightedScan Weigh(const Scan& scan, const QuantMatrix& matrix) {
  WeightedScan weighted = {.positions = scan};
  // Weights are put in scan order, so one index serves both the position and its weight.
  for (size_t i = 0; i < scan.size(); ++i) weighted.weights[i] = matrix[scan[i]];
  return weighted;
}

ReferenceField FieldOf(const Mpeg2Picture& reference, int parity, const Mpeg2Picture& target) {
  const Planes& planes = reference.planes();
  const int vectorUnits = 2 << target.geometry().halfWidth;
  // A fraction beyond the last position takes its last column from the next line. In the picture's own first field
  // that line may be in the hands of another worker.
  const int fraction = &reference == &target ? 0 : vectorUnits - 1;
  // At full width a 720-sample reference gives a maxX of (720 - 16) * 2 + 1 = 1409. At half width
  // its 360 samples give (360 - 8) * 4 + 3 = 1411. The stride remains that of the frame, though
  // each field starts at its own line.
  return {
      .planes = {planes[kY].Row(parity), planes[kCb].Row(parity), planes[kCr].Row(parity)},
      .stride = planes[kY].stride,
      .maxX = (planes[kY].width - target.geometry().mbWidth()) * vectorUnits + fraction,
      .height = reference.geometry().referenceHeight(),
  };
}

Reference FieldsOf(const Mpeg2Picture* reference, const Mpeg2Picture& target) {
  return reference ? Reference{FieldOf(*reference, 0, target), FieldOf(*reference, 1, target)} : Reference();
}

// Writes no samples but still clears the block, so that no coefficients stay behind for the next
// one.
void DiscardBlock(uint8_t* /*dst*/, ptrdiff_t /*stride*/, CoefficientBlock& block) { block = {}; }

std::array<Idct, 2> IdctsOfSize(int width, int height) {
  const IdctKernels& kernels = BestKernels<IdctKernels>();
  return {kernels.Get(IdctOutput::kPut, width, height), kernels.Get(IdctOutput::kAdd, width, height)};
}

}  // namespace

PictureJob::PictureJob(const Mpeg2Picture& picture, const Sources& sources, MacroblockMap& map)
    : isMpeg2(picture.description.isMpeg2), header(picture.description.header), coding(picture.description.coding) {
  const Geometry& geometry = picture.geometry();
  const bool isB = header.type == PictureType::kB;
  mbColumns = geometry.mbColumns();
  // Each field gets half of the stored rows, so a frame of 3 rows, stored as 4, has 2 in each.
  mbRows = isField() ? geometry.storedMbRows() / 2 : geometry.mbRows();
  halfWidth = geometry.halfWidth;
  // Only B frames may drop the bottom field, since later pictures predict from both fields of the
  // others.
  topFieldOnly = geometry.halfHeight && isB && !isField();

  for (const Component component : {kY, kCb, kCr}) planes[component] = picture.planes()[component].Row(parity());
  // TargetOf reads this stride, halfWidth and topFieldOnly, so all three must be set before the
  // targets are filled.
  stride = picture.planes()[kY].stride << isField();
  status = map.Row(parity());
  statusStride = mbColumns << isField();

  SetUpReferences(picture, sources);
  interpolation = &BestKernels<InterpolationKernels>().Get(halfWidth, topFieldOnly || (isB && sources.fastB));
  for (const bool fieldDct : {false, true}) {
    for (int block = 0; block < kBlocksPerMb; ++block) targets[fieldDct][block] = TargetOf(block, fieldDct);
  }
  const Scan& scan = coding.alternateScan ? kAlternateVerticalScan : kZigzagScan;
  intraScan = Weigh(scan, sources.matrices.intra);
  nonIntraScan = Weigh(scan, sources.matrices.nonIntra);
}

void PictureJob::SetUpReferences(const Mpeg2Picture& picture, const Sources& sources) {
  references = {FieldsOf(sources.forward, picture), FieldsOf(sources.backward, picture)};
  // Only the second field of a P picture goes on. With no field decoded yet, the picture has
  // nothing of its own to predict from.
  if (header.type != PictureType::kP || picture.fieldsDecoded == 0) return;

  // A second P field predicts from the first, which also stands in for a missing reference.
  const int first = 1 - parity();
  // This replaces the older frame's field of that parity. A bottom field thus predicts from the
  // new top field and the old bottom one.
  references[kForward][first] = FieldOf(picture, first, picture);
  if (!sources.forward) references[kForward][parity()] = references[kForward][first];
}

BlockTarget PictureJob::TargetOf(int block, bool fieldDct) const {
  const int width = 8 >> halfWidth;
  const std::array frameIdcts = IdctsOfSize(width, 8 >> topFieldOnly);
  // Chroma in 4:2:0 has no field DCT, so both settings give the same target.
  if (block >= 4) return {block == 4 ? kCb : kCr, 0, stride / 2 << topFieldOnly, frameIdcts};

  const int x = block % 2 * width;
  const int lower = block / 2;
  if (!fieldDct) return {kY, x + 8 * lower * stride, stride << topFieldOnly, frameIdcts};

  constexpr Idct kDiscard = {DiscardBlock, DiscardBlock};
  // Blocks 0 and 1 hold the even lines of the macroblock, 2 and 3 the odd ones. With the top field
  // only, the first pair is kept at its full 8 lines and the second is thrown away.
  return {kY, x + lower * stride, 2 * stride,
          topFieldOnly && lower ? std::array{kDiscard, kDiscard} : IdctsOfSize(width, 8)};
}

}  // namespace quobrin::mpeg2
