#include "rv89/picture_job.h"

#include <algorithm>
#include <cstring>

#include "common/concealment.h"
#include "rv89/deblock.h"
#include "rv89/dsp/intra.h"
#include "rv89/slice_decoder.h"

namespace quobrin::rv89 {
namespace {

// Filters, pads and publishes the rows of macroblocks behind the slices, while their samples are still in the cache.
class RowFinisher {
 public:
  explicit RowFinisher(const PictureJob& job) : job_(job), picture_(*job.picture) {}

  // Intra prediction reads unfiltered samples, so a row has to wait for the one below it.
  void OnDecoded(int mbCount) {
    const PictureSize size = picture_.header.size;
    const int rows = mbCount == size.MbCount() ? size.MbRows() : mbCount / size.MbCols() - 1;
    for (; nextRow_ < rows; ++nextRow_) {
      if (job_.IsDeblocked()) DeblockRow(job_, nextRow_);
      // The next row's filter reaches into the lower half of this one.
      const int lines = kMbSize * (nextRow_ + 1) - (nextRow_ + 1 < size.MbRows() ? kMbSize / 2 : 0);
      if (picture_.header.type != PictureType::kB) PadAndPublish(lines);
    }
  }

 private:
  void PadAndPublish(int lines) {
    ExtendBorders(picture_.samples[kY], paddedLines_, lines);
    ExtendBorders(picture_.samples[kCb], paddedLines_ / 2, lines / 2);
    ExtendBorders(picture_.samples[kCr], paddedLines_ / 2, lines / 2);
    paddedLines_ = lines;

    // A waiting job is woken only for enough work to pay for that.
    constexpr int kMbsPerStep = 96;
    if ((lines - publishedLines_) * picture_.header.size.MbCols() < kMbsPerStep * kMbSize) return;
    picture_.finishedLines.Publish(lines);
    publishedLines_ = lines;
  }

  const PictureJob& job_;
  Rv89Picture& picture_;
  int nextRow_ = 0;
  int paddedLines_ = 0;
  int publishedLines_ = 0;
};

bool TurnsOutFailed(const Reference& reference) {
  if (!reference) return false;
  reference->finishedLines.WaitFor(Progress::kComplete);
  return reference->failed;
}

// Macroblocks that no slice covers repeat the forward reference, or are grey.
void FillGap(const PictureJob& job, int firstMb, int endMb) {
  const int columns = job.header().size.MbCols();
  const bool hasSource = firstMb < endMb && job.forward && !TurnsOutFailed(job.forward);
  for (int mb = firstMb; mb < endMb; ++mb) {
    job.picture->mbInfo[mb] = {.type = kMbSkip};
    Conceal420(job.picture->samples.planes(), hasSource ? &job.forward.planes() : nullptr, mb % columns * kMbSize,
               mb / columns * kMbSize, kMbSize, kMbSize);
  }
}

bool DecodeSlices(const PictureJob& job, ByteSpan packet) {
  const int mbCount = job.header().size.MbCount();
  SliceDecoder decoder(job, packet);
  RowFinisher finisher(job);

  int nextMb = 0;
  for (const Slice& slice : job.slices) {
    FillGap(job, nextMb, slice.firstMb);
    decoder.Begin(slice);
    for (auto state = SliceState::kGoesOn; state == SliceState::kGoesOn;) {
      state = decoder.DecodeRow();
      if (state == SliceState::kDamaged) return false;
      nextMb = decoder.nextMb();
      finisher.OnDecoded(nextMb);
    }
  }
  FillGap(job, nextMb, mbCount);
  finisher.OnDecoded(mbCount);
  return true;
}

// The plane prediction of a macroblock in the first row or column reads beside the picture, where the margins are still
// those of the buffer's last use, since they are filled a row behind decoding.
void MarkOutside(const Plane& luma) {
  std::memset(luma.At(-1, -1), kMissingSample, luma.width + 1);
  for (int y = 0; y < luma.height; ++y) *luma.At(-1, y) = kMissingSample;
}

}  // namespace

void DecodePictureJob(const PictureJob& job, ByteSpan packet) {
  MarkOutside(job.picture->samples[kY]);
  const bool isPredicted = job.header().type != PictureType::kI;
  job.picture->failed =
      !DecodeSlices(job, packet) || (isPredicted && (TurnsOutFailed(job.forward) || TurnsOutFailed(job.backward)));
  job.picture->finishedLines.Publish(Progress::kComplete);
}

}  // namespace quobrin::rv89
