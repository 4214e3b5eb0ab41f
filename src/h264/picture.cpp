/*
 * Fits a pooled frame record to a new sequence and, once the frame is decoded, describes it to the
 * host. Setup keeps sample planes and macroblock records whose size still matches, so a reused
 * record holds its previous picture's content until decoding overwrites it. Field views and
 * cropped views are only other pointers, strides and sizes over the same samples. H264SetupPicture
 * must come first, since the output description reads the `sps` it stores.
 */
#include "h264/picture.h"

#include <algorithm>

#include "common/host_records.h"

namespace quobrin::h264 {
namespace {

// Offsets that would leave nothing are ignored, each direction by itself.
struct CropRange {
  // The sum is taken in 64 bits so that huge offsets cannot wrap and seem to fit. With size 1088,
  // unit 2 and offsets 0 and 4, 8 rows go and 1080 stay.
  CropRange(uint32_t before, uint32_t after, int unit, int size) {
    const bool fits = (uint64_t{before} + after) * unit < static_cast<uint64_t>(size);
    start = fits ? static_cast<int>(before) * unit : 0;
    length = fits ? size - start - static_cast<int>(after) * unit : size;
  }

  int start;
  int length;
};

Planes VisiblePlanes(const Planes& planes, const H264Sps& sps) {
  const bool hasChroma = sps.chromaFormat != ChromaFormat::kMonochrome;
  const int columnShift = hasChroma ? 1 : 0;
  const int rowShift = hasChroma ? ChromaRowShift(sps.chromaFormat) : 0;
  const CropOffsets crop = sps.crop.value_or(CropOffsets());
  const CropRange columns(crop.left, crop.right, 1 << columnShift, planes[kY].width);
  // If field coding is allowed, both fields must lose equally many rows, so the unit doubles: with
  // 4:2:0 it is 2 << 1 = 4 luma rows.
  const CropRange rows(crop.top, crop.bottom, (sps.frameMbsOnly ? 1 : 2) << rowShift, planes[kY].height);

  Planes visible;
  visible[kY] = {planes[kY].At(columns.start, rows.start), planes[kY].stride, columns.length, rows.length};
  if (!hasChroma) return visible;
  for (const Component component : {kCb, kCr}) {
    const Plane& plane = planes[component];
    visible[component] = {plane.At(columns.start / 2, rows.start >> rowShift), plane.stride, columns.length / 2,
                          rows.length >> rowShift};
  }
  return visible;
}

// Table E-5.
enum MatrixCoefficients { kGbr = 0, kBt709 = 1, kFcc = 4, kBt470 = 5, kSmpte170 = 6, kSmpte240 = 7, kYCgCo = 8 };

// For a matrix that is unknown the host's word stays as it is.
void DescribeMatrix(const Vui& vui, YuvMatrixCode& matrix) {
  // Relies on each full-range code following directly after its limited-range one.
  const auto withRange = [&](YuvMatrixCode limited) {
    return vui.fullRange ? (limited + 1) | kYuvFullRangeFlag : limited;
  };
  const int code = vui.matrixCoefficients;
  if (code == kGbr) matrix = kYuvIdentity;
  if (code == kBt709) matrix = withRange(kYuvBt709);
  if (code == kFcc) matrix = withRange(kYuvFcc);
  if (code == kBt470 || code == kSmpte170) matrix = withRange(kYuvBt601);
  if (code == kSmpte240) matrix = withRange(kYuvSmpte240);
  if (code == kYCgCo) matrix = kYuvYCgCo;
}

void AllocateSamples(PlaneBuffer& samples, const H264Sps& sps) {
  const PlaneSize luma = {kMbSize * sps.widthInMbs, kMbSize * sps.heightInMbs(), H264Picture::kMargin};
  const int rowShift = ChromaRowShift(sps.chromaFormat);
  PlaneSize chroma;
  if (sps.chromaFormat != ChromaFormat::kMonochrome) {
    chroma = {luma.width / 2, luma.height >> rowShift, luma.margin >> rowShift};
  }
  const auto fits = [](const Plane& plane, PlaneSize size) {
    return plane.width == size.width && plane.height == size.height;
  };
  if (fits(samples[kY], luma) && fits(samples[kCb], chroma)) return;

  samples.Allocate(luma, chroma);
  for (const Component component : {kY, kCb, kCr}) FillPlane(samples[component], kBlankSamples[component]);
}

}  // namespace

void MbGrid::Allocate(int widthInMbs, int heightInMbs, int lists) {
  // The record before each row is also the one after the row above.
  const int stride = widthInMbs + 1;
  // The extra record at the end lies to the right of the last row. For 120x68 macroblocks the
  // stride is 121 and the count 121 * 70 + 1 = 8471; the last macroblock has index 8469, and 8470
  // is its unavailable right neighbour.
  const size_t count = static_cast<size_t>(stride) * (kRowsAbove + heightInMbs) + 1;
  // Before slice numbers run out, the grid is rebuilt and counts afresh, so that no old record can
  // match a new slice.
  const bool numbersLeft = pictures_ < INT32_MAX / kMaxFrameMbs;
  if (stride == stride_ && count == info_.size() && numbersLeft) return;

  *this = MbGrid();
  for (int list = 0; list < lists; ++list) motion_[list].Resize(count);
  info_.Resize(count);
  std::ranges::fill(info_, kUnavailableMb);
  stride_ = stride;
}

void H264Picture::H264SetupPicture(std::shared_ptr<const H264Sps> sequence, H264PictureStructure first,
                                   EngineKind engine) {
  AllocateSamples(samples, *sequence);
  macroblocks.Allocate(sequence->widthInMbs, sequence->heightInMbs(), engine == EngineKind::kFull ? 2 : 1);
  sps = std::move(sequence);
  firstStructure = first;
  firstFieldRows.Reset();
  frameRows.Reset();
  skipped = false;
}

Planes H264Picture::PlanesOf(H264PictureStructure structure) const {
  Planes planes = samples.planes();
  const bool field = structure != kFrame;
  for (Plane& plane : planes) {
    if (field) {
      plane = {plane.Row(ParityOf(structure)), 2 * plane.stride, plane.width, plane.height / 2, plane.margin / 2};
    }
    // Margins repeat the edge rows of the form that was decoded. Above a frame coded as fields
    // they alternate between the two fields' first rows, which is wrong for a frame view.
    if (field != codedAsFields()) plane.margin = 0;
  }
  return planes;
}

void H264Picture::H264FillOutputFrame(FrameDescriptor& frame) const {
  DescribePlanes(frame, VisiblePlanes(samples.planes(), *sps));
  DescribeMatrix(sps->vui, frame.matrix);
  frame.timestamp = timing.timestamp;
  frame.timestamp.present = 1;
  // Uses the visible width, so it must follow DescribePlanes: 1440x1080 with 4:3 samples gives
  // 5760:3240, which is 16:9.
  frame.aspectX = sps->vui.sampleAspect.x * frame.widths[kY];
  frame.aspectY = sps->vui.sampleAspect.y * frame.heights[kY];
  frame.progressiveFrame = !codedAsFields();
  frame.details.h264 = {.picOrderCnt = picOrderCnt};
}

}  // namespace quobrin::h264
