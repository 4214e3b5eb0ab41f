// A picture of the pool, and what decoding one takes.
#pragma once

#include <cstdint>

#include "common/memory.h"
#include "common/plane.h"
#include "mpeg4dsp/intra_neighbourhood.h"

namespace quobrin::h263 {

// The two bits of the Sorenson and MS-MPEG4 headers. Higher values pass the time of a picture, and are not decoded.
enum class PictureType { kIntra, kInter };

constexpr bool IsDecoded(PictureType type) { return type <= PictureType::kInter; }

struct PictureFormat {
  int codedWidth() const { return AlignUp(width, 16); }
  int codedHeight() const { return AlignUp(height, 16); }
  int columns() const { return codedWidth() / 16; }
  int rows() const { return codedHeight() / 16; }

  int width;  // What the host is shown at full scale.
  int height;
  uint32_t aspectX;
  uint32_t aspectY;
};

struct H263Picture {
  Planes VisiblePlanes() const {
    return Cropped420(samples.planes(), format.width >> scale.x, format.height >> scale.y);
  }

  PictureType type;
  PictureFormat format;
  mpeg4dsp::Scale scale;
  MediaTimestamp timestamp;
  PlaneBuffer samples;
};

// What later macroblocks of a picture predict from. Nothing in it outlives the picture.
struct Workspace {
  AlignedBuffer<mpeg4dsp::BlockVectors> vectors;   // Per macroblock.
  AlignedBuffer<mpeg4dsp::IntraRecord> intraRows;  // Two rows of macroblocks.
};

struct PictureJob {
  const H263Picture& picture;
  const H263Picture* reference;  // Of the same size and scale. An inter picture has one.
  Workspace& workspace;
};

}  // namespace quobrin::h263
