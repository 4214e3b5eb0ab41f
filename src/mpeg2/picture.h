// A picture of the pool: its samples, and what the host is told of it.
#pragma once

#include <cstdint>
#include <optional>

#include "common/media_time.h"
#include "common/memory.h"
#include "common/plane.h"
#include "common/video_frame_mgr.h"
#include "mpeg2/headers.h"
#include "mpeg2/user_data.h"

namespace quobrin::mpeg2 {

inline constexpr int kMbSize = 16;

// The size at which a frame is decoded. Half height saves work only in B pictures: references need both their fields,
// and merely show the top one.
struct Geometry {
  // Needs a sequence header. MPEG-1 is always decoded at full size.
  static Geometry Of(const Headers& headers, DecodeScaleMode mode);

  bool operator==(const Geometry&) const = default;

  int mbWidth() const { return kMbSize >> halfWidth; }
  int mbColumns() const { return DivideRoundingUp(width, kMbSize); }
  // Interlaced sequences code whole macroblock pairs, so the last row may lie below the visible picture.
  int mbRows() const { return AlignUp(height, progressive ? kMbSize : 2 * kMbSize) / kMbSize; }
  // With room for both fields, which a damaged progressive sequence may hold too.
  int storedMbRows() const { return AlignUp(mbRows(), 2); }
  // The rows that vectors may point into.
  int referenceHeight() const { return height == mbRows() * kMbSize ? height : storedMbRows() * kMbSize; }

  int width = 0;  // As the stream has them.
  int height = 0;
  bool progressive = true;
  bool halfWidth = false;
  bool halfHeight = false;
};

// What the headers said of a frame. Where its two fields differ, the second one's values hold.
struct PictureDescription {
  bool isMpeg2;
  SequenceExtension extension;
  SequenceDisplayExtension display;
  uint32_t aspectRatioCode;
  uint32_t frameRateCode;
  uint32_t bitRate;
  std::optional<GopHeader> gop;
  PictureHeader header;
  PictureCodingExtension coding;
};

class Mpeg2Picture {
 public:
  // Keeps the samples if the geometry is the same as before, and otherwise starts from black.
  void AllocPlanes(const Geometry& geometry);

  const Geometry& geometry() const { return geometry_; }
  // The stride is the width, and there is no margin. A few rows below each plane may be read.
  const Planes& planes() const { return planes_; }
  Planes VisiblePlanes() const;

  bool IsComplete() const { return fieldsDecoded >= static_cast<int>(Structure::kFrame); }

  PictureDescription description = {};
  Mpeg2UserDataBuffer userData;
  MediaTimestamp timestamp = {};
  uint32_t duration = 0;  // In fields, of the length below.
  TickLength field;
  int fieldsDecoded = 0;  // The sum of their Structure values.
  bool skipped = false;   // By the host. It has no samples, and only keeps its place on the clock.

 private:
  Geometry geometry_;
  AlignedBuffer<uint8_t> block_;
  Planes planes_;
};

using PicturePool = VideoFrameMgr<Mpeg2Picture>;
using PictureRef = PicturePool::Ref;

}  // namespace quobrin::mpeg2
