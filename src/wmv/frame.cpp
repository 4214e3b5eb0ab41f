/*
 * Keeps the samples of a picture in two forms: as coded, from which later pictures predict, and in
 * full range and size for display. A frame is begun, decoded into and then rendered for display,
 * while an adapted reference makes a mapped copy for a picture whose range or intensity differs.
 */
#include "wmv/frame.h"

#include "wmv/dsp/plane_scaling.h"

namespace quobrin::wmv {
namespace {

// Reduced pictures take the top left part, so that all pictures share their strides.
void AllocatePlanes(PlaneBuffer& buffer, const SequenceHeader& sequence) {
  const Geometry full = sequence.geometry();
  buffer.Allocate420({16 * full.mbCols, 16 * full.mbRows, kPadLuma});
}

}  // namespace

void Frame::Begin(const SequenceHeader& sequence, const PictureHeader& header, const MediaTimestamp& inputTime) {
  geometry_ = header.geometry;
  resPic_ = header.resPic;
  rangeReduced_ = header.rangeRedFrm;
  timestamp_ = inputTime;
  repeatCount = 0;
  AllocatePlanes(samples_, sequence);
  // Other pictures show their coded samples directly and need no second buffer.
  if (IsReduced()) AllocatePlanes(display_, sequence);
}

void Frame::RenderForDisplay() {
  if (!IsReduced()) return;
  for (const Component component : {kY, kCb, kCr}) {
    const Plane source = coded()[component];
    const Plane& full = display_[component];
    MapPlane(full.Cropped(source.width, source.height), source, rangeReduced_ ? kExpandRange : kIdentityMap);
    // Rows go first and only over the coded height. The columns then find the full width filled.
    if ((resPic_ & kHalfWidth) != 0) UpsampleRows(full.Cropped(full.width, source.height));
    if ((resPic_ & kHalfHeight) != 0) UpsampleColumns(full);
  }
}

void AdaptedReference::Allocate(const SequenceHeader& sequence) { AllocatePlanes(samples_, sequence); }

Planes AdaptedReference::Make(const PictureHeader& header, const Frame& reference) {
  const Planes copy = reference.geometry().Within(samples_.planes());
  for (const Component component : {kY, kCb, kCr}) {
    Plane source = reference.coded()[component];
    if (header.rangeRedFrm != reference.rangeReduced()) {
      MapPlane(copy[component], source, header.rangeRedFrm ? kReduceRange : kExpandRange);
      // From here on the fade reads the mapped samples and works in place. If neither step
      // applies, the copy is never written, so callers have to ask IsNeeded first.
      source = copy[component];
    }
    if (const auto& fade = header.intensityComp) {
      MapPlane(copy[component], source, IntensityMap(component, fade->lumScale, fade->lumShift));
    }
  }
  return copy;
}

}  // namespace quobrin::wmv
