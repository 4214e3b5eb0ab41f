/*
 * Allocates planes in whole macroblocks, and replaces a reference's samples with a copy scaled to
 * another size.
 */
#include "rv89/picture.h"

#include "common/dsp/resample.h"

namespace quobrin::rv89 {
namespace {

void AllocatePlanes(PlaneBuffer& samples, PictureSize size) {
  constexpr int kMargin = 16;
  samples.Allocate420WithOneStride({kMbSize * size.MbCols(), kMbSize * size.MbRows(), kMargin});
}

}  // namespace

void Rv89Picture::Allocate() {
  AllocatePlanes(samples, header.size);
  mbInfo.Reallocate(header.size.MbCount());
}

void Reference::ResampleTo(PictureSize size) {
  auto samples = std::make_shared<PlaneBuffer>();
  AllocatePlanes(*samples, size);
  picture_->finishedLines.WaitFor(Progress::kComplete);
  // `failed` may be read only after the wait. For a failed picture the copy stays unfilled but
  // still gets the new size, and jobs that predict from it fail too.
  if (!picture_->failed) {
    Resample({planes(), size_.width, size_.height}, {samples->planes(), size.width, size.height}, {}, {}, 0);
    for (const Plane& plane : samples->planes()) ExtendBorders(plane);
  }
  resampled_ = std::move(samples);
  size_ = size;
}

}  // namespace quobrin::rv89
