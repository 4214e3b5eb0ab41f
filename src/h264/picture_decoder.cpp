/*
 * Turns the buffered slices of one frame or field into finished samples, and tells waiting threads
 * how many rows are final. AddSlice and AddPartition queue the data, and DecodeBufferedSlices
 * reconstructs it. As units are reported through OnUnitsDecoded, bands are filtered, given margins
 * and published strictly from top to bottom. Finish comes last: it fills the gaps, finishes the
 * remaining bands and publishes completion even for a skipped picture, so that nobody waits
 * forever.
 */
#include "h264/picture_decoder.h"

#include <algorithm>

#include "h264/slice/references.h"
#include "h264/syntax/exp_golomb.h"

namespace quobrin::h264 {
namespace {

// Filtering the next band changes three lines of each field.
constexpr int kUnsettledRows = 8;

}  // namespace

// The base is initialised first, so it reads `*picture` before the reference is moved into
// picture_.
PictureDecoder::PictureDecoder(PictureRef picture, const SliceHeader& firstSlice, DecodeQuality decodeQuality)
    : SliceTarget(*picture, firstSlice, decodeQuality),
      picture_(std::move(picture)),
      reference_(firstSlice.picture.reference),
      deblocker_(layout, firstSliceNumber),
      missingUnits_(layout.bandCount(), layout.widthInMbs) {}

bool PictureDecoder::Accepts(const SliceHeader& slice) const {
  const auto units = static_cast<uint32_t>(layout.unitCount());
  // A slice holds at least one unit, so a picture cannot have more slices than units.
  return !quality.skip && slice.firstMb < units && decodedSlices_ + buffered_.size() < units;
}

void PictureDecoder::Hold(const PictureRef& reference) {
  if (reference && std::ranges::find(held_, reference) == held_.end()) held_.push_back(reference);
}

void PictureDecoder::SetConcealmentRef(const H264Picture* reference, H264PictureStructure structure) {
  concealmentRef_ = {.picture = reference, .structure = structure};
}

void PictureDecoder::AddSlice(Slice slice) {
  // This index must equal the one DecodeBufferedSlices will count to: with 3 slices decoded and 2
  // buffered, the new one is number 5.
  deblocker_.SetSlice(decodedSlices_ + buffered_.size(), slice.header.deblocking);
  const Slice& added = buffered_.emplace_back(std::move(slice));
  bufferedBytes_ += added.partitions[kMainPartition].size();
  awaitsPartitions_ = added.partitionId.has_value();
}

void PictureDecoder::AddPartition(const NalUnit& nal) {
  if (!awaitsPartitions_) return;
  Slice& slice = buffered_.back();
  BitReader bits(nal.payload);
  if (H264ReadUe(bits) != slice.partitionId) return;
  // The count must be read even when it is 0, because the partition's data starts right after it.
  if (slice.header.pps->redundantPicCntPresent && H264ReadUe(bits) != 0) return;
  slice.partitions[nal.type == NalType::kPartitionB ? kIntraPartition : kInterPartition] = Partition(bits);
  bufferedBytes_ += nal.payload.size();
}

void PictureDecoder::DecodeBufferedSlices() {
  // The flag counts as 1, which leaves out the last slice while it still waits for partitions.
  const auto end = buffered_.end() - awaitsPartitions_;
  for (auto slice = buffered_.begin(); slice != end; ++slice) {
    H264DecodeSliceData(*slice, firstSliceNumber + decodedSlices_++, *this);
  }
  buffered_.erase(buffered_.begin(), end);
  bufferedBytes_ = 0;
}

void PictureDecoder::Finish() {
  ClosePartitions();
  DecodeBufferedSlices();
  if (finishedBands_ < layout.bandCount() && !quality.skip) H264ConcealMissingMbs();
  while (!quality.skip && finishedBands_ < layout.bandCount()) FinishBand(finishedBands_++);
  PublishRows(Progress::kComplete);
}

void PictureDecoder::OnUnitsDecoded(int band, int count) {
  missingUnits_[band] -= count;
  const int lastBand = layout.bandCount() - 1;
  // One call can finish several bands. If band 1 of four is the last to be completed, bands 0 to 3
  // all follow at once. The last band has none below it and waits only for itself.
  while (finishedBands_ <= lastBand && missingUnits_[finishedBands_] == 0 &&
         missingUnits_[std::min(finishedBands_ + 1, lastBand)] == 0) {
    FinishBand(finishedBands_++);
  }
}

// Direct prediction takes a concealed macroblock for an intra one, and deblocking leaves it alone.
void PictureDecoder::H264ConcealMissingMbs() {
  const H264Picture* const reference = concealmentRef_ ? concealmentRef_->picture : standIn_.picture;
  const H264PictureStructure structure =
      concealmentRef_ ? concealmentRef_->structure : standIn_.StructureFor(layout.structure);
  // Another worker may still be decoding the reference. If it is the first field of this same
  // frame, ProgressOf picks that field's own count, as frameRows cannot complete before this field
  // does.
  if (reference) reference->ProgressOf(structure).WaitFor(Progress::kComplete);
  const Planes source =
      concealmentRef_ ? ReferencePlanes(reference, structure) : StandInPlanes(standIn_, layout.structure);
  for (int band = finishedBands_; band < layout.bandCount(); ++band) {
    for (int x = 0; x < layout.widthInMbs; ++x) {
      const int firstRow = layout.FirstRowOf(band);
      // With MBAFF a band is a row of macroblock pairs, and the upper one answers for both.
      if (IsDecoded(layout.grid.info()[layout.grid.Index(x, firstRow)])) continue;
      for (int row = firstRow; row <= firstRow + layout.mbaff; ++row) {
        layout.grid.info()[layout.grid.Index(x, row)] = kBlankMb;
        ConcealMb({x, row}, source);
      }
    }
  }
}

void PictureDecoder::ConcealMb(MbPosition at, const Planes& source) const {
  const MbSamples target = layout.SamplesAt(at, layout.isField());
  const auto copy = [&](uint8_t* samples, ptrdiff_t stride, const Plane& plane, int width, int height) {
    EmulateEdge(samples, stride, plane, at.x * width, (at.row >> layout.isField()) * height, width, height);
  };
  copy(target.luma, target.stride, source[kY], kMbSize, kMbSize);
  if (!layout.hasChroma()) return;
  copy(target.chroma.cb, target.chroma.stride, source[kCb], kMbSize / 2, layout.chromaHeight);
  copy(target.chroma.cr(), target.chroma.stride, source[kCr], kMbSize / 2, layout.chromaHeight);
}

void PictureDecoder::FinishBand(int band) {
  if (quality.deblock) deblocker_.FilterBand(band);
  if (!reference_) return;

  // In the picture's own luma rows.
  const Planes planes = picture_->PlanesOf(layout.structure);
  const int bandHeight = kMbSize << layout.mbaff;
  // The band's last 8 rows wait for the next band's filtering. With bands of 16 rows, band 0
  // settles rows 0 to 7 and band 1 rows 8 to 23; the last band runs to the bottom.
  const int begin = std::max(band * bandHeight - kUnsettledRows, 0);
  const int end = band + 1 < layout.bandCount() ? (band + 1) * bandHeight - kUnsettledRows : planes[kY].height;
  ExtendBorders(planes[kY], begin, end);
  if (layout.hasChroma()) {
    const int shift = ChromaRowShift(layout.chromaFormat);
    for (const Component component : {kCb, kCr}) ExtendBorders(planes[component], begin >> shift, end >> shift);
  }
  // Comes after the margins, which readers may use as soon as the rows are published. Field row 24
  // counts as frame row 48.
  PublishRows(end << layout.isField());
}

// A second field speaks for the whole frame, so it must not get ahead of the first.
void PictureDecoder::PublishRows(int frameRows) {
  // The first field leaves frameRows alone, so its completion does not make OutputQueue deliver
  // the frame.
  if (layout.isField() && layout.structure == picture_->firstStructure) {
    return picture_->firstFieldRows.Publish(frameRows);
  }
  if (layout.isField()) picture_->firstFieldRows.WaitFor(frameRows);
  picture_->frameRows.Publish(frameRows);
}

}  // namespace quobrin::h264
