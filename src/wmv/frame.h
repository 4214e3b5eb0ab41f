// A picture of the pool, as later pictures predict from it and as the host sees it.
#pragma once

#include <atomic>
#include <cstdint>

#include "common/plane.h"
#include "quobrin/records.h"
#include "wmv/headers.h"

namespace quobrin::wmv {

// Once decoded, its samples never change.
class Frame {
 public:
  // Makes all allocations that the picture needs.
  void Begin(const SequenceHeader& sequence, const PictureHeader& header, const MediaTimestamp& inputTime);

  // After decoding: gives a picture that was coded at reduced range or size its full form.
  void RenderForDisplay();

  Planes coded() const { return geometry_.Within(samples_.planes()); }
  const Planes& shown() const { return (IsReduced() ? display_ : samples_).planes(); }
  Geometry geometry() const { return geometry_; }
  bool rangeReduced() const { return rangeReduced_; }
  const MediaTimestamp& timestamp() const { return timestamp_; }

  std::atomic<uint32_t> repeatCount = 0;

 private:
  bool IsReduced() const { return rangeReduced_ || resPic_ != 0; }

  PlaneBuffer samples_;
  PlaneBuffer display_;
  Geometry geometry_;
  int resPic_ = 0;
  bool rangeReduced_ = false;
  MediaTimestamp timestamp_{};
};

// The copy of its reference from which a P picture predicts when it has another range or asks for intensity
// compensation. The B pictures before it predict from the copy too.
class AdaptedReference {
 public:
  static bool IsNeeded(const PictureHeader& header, const Frame& reference) {
    return header.intensityComp || header.rangeRedFrm != reference.rangeReduced();
  }

  void Allocate(const SequenceHeader& sequence);
  Planes Make(const PictureHeader& header, const Frame& reference);

 private:
  PlaneBuffer samples_;
};

}  // namespace quobrin::wmv
