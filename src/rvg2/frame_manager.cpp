/*
 * Keeps two reference pictures and a work picture by swapping whole frames, and makes resized or
 * warped copies of them for prediction. Once Commit has made the work picture the newest
 * reference, Forward predicts from the one in older_. Forward and Upward return either a frame's
 * own planes or a scratch buffer, which the next call that fills that buffer overwrites.
 */
#include "rvg2/frame_manager.h"

#include <utility>

namespace quobrin::rvg2 {
namespace {

const Planes& ResampleInto(PlaneBuffer& target, const Rvg2Frame& source, const Rvg2PictureHeader& header,
                           const ResamplingParams& params = {}) {
  AllocateSamples(target, header.size);
  Resample(AsRprPicture(source.samples.planes(), source.header.size), AsRprPicture(target.planes(), header.size),
           params.warp, params.fill, header.roundingControl);
  ExtendAllBorders(target.planes());
  return target.planes();
}

// An EP picture codes only how its warp differs from that of the picture it refines.
ResamplingParams Refine(const Rvg2PictureHeader& base, const Rvg2PictureHeader& header) {
  // Needs `header.resampling` to be set. Displacements grow with the picture: a base p0 of 3 and a
  // coded 1 give 2 * 3 + 1 = 7 at twice the width, but 4 at the same width.
  ResamplingParams params = *header.resampling;
  if (!base.resampling) return params;
  const int horizontal = base.size.width == header.size.width ? 1 : 2;
  const int vertical = base.size.height == header.size.height ? 1 : 2;
  params.warp.p0 += horizontal * base.resampling->warp.p0;
  params.warp.p1 += horizontal * base.resampling->warp.p1;
  params.warp.p2 += vertical * base.resampling->warp.p2;
  params.warp.p3 += vertical * base.resampling->warp.p3;
  // ParseResampling reads no fill for an EP picture, so the base's applies.
  params.fill = base.resampling->fill;
  return params;
}

}  // namespace

Rvg2Frame& Rvg2FrameManager::Commit(bool replace) {
  if (!replace) {
    // Together with the swap below this rotates the three frames: the oldest reference ends up in
    // work_, where its buffers are reused.
    std::swap(older_, newest_);
    references_ = std::min(references_ + 1, 2);
  }
  std::swap(newest_, work_);
  return newest_;
}

const Planes& Rvg2FrameManager::Forward(const Rvg2PictureHeader& header, const Rvg2PictureHeader* base) {
  if (header.resampling) {
    const bool refines = header.type == PictureType::kEp;
    // An EP picture with resampling needs a non-null `base`.
    return ResampleInto(warped_, older_, header, refines ? Refine(*base, header) : *header.resampling);
  }
  if (older_.header.size != header.size) {
    ResampleInto(warped_, older_, header);
    std::swap(older_.samples, warped_);
    // Set only after resampling, which reads the old size from here.
    older_.header.size = header.size;
  }
  return older_.samples.planes();
}

const Planes& Rvg2FrameManager::Upward(const Rvg2Frame& base, const Rvg2PictureHeader& header) {
  const PictureSize baseSize = base.header.size;
  if (baseSize == header.size) return base.samples.planes();
  if (header.size != PictureSize{2 * baseSize.width, 2 * baseSize.height}) {
    return ResampleInto(upsampled_, base, header);
  }

  // H.263 O.6 doubles as the resampler does when it rounds up, but it doubles whole macroblocks.
  AllocateSamples(upsampled_, header.size);
  // Halving the plane's size keeps the ratio at exactly 2: a base 180 wide has a target of 360 in
  // a plane of 368, so 184 samples are doubled.
  const Plane& luma = upsampled_[kY];
  Resample({base.samples.planes(), luma.width / 2, luma.height / 2}, {upsampled_.planes(), luma.width, luma.height}, {},
           {}, 1);
  return upsampled_.planes();
}

}  // namespace quobrin::rvg2
