// All that the slices of one frame or field read. It does not change while they are decoded.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "common/dsp/idct.h"
#include "mpeg2/dsp/interpolation.h"
#include "mpeg2/macroblock_map.h"
#include "mpeg2/picture.h"

namespace quobrin::mpeg2 {

inline constexpr int kBlocksPerMb = 6;

// One field of a reference. The top one also stands for the whole frame. By default no vector reaches it.
struct ReferenceField {
  std::array<const uint8_t*, kComponentCount> planes = {};
  ptrdiff_t stride = 0;  // Of the frame's luma.
  int maxX = -1;         // The rightmost position of a macroblock, in the unit of vectors.
  int height = 0;        // Of the frame.
};

// Indexed by motion_vertical_field_select.
using Reference = std::array<ReferenceField, 2>;

// Where the samples of one block go, and how.
struct BlockTarget {
  Component component;
  ptrdiff_t offset;  // From the macroblock's first sample.
  ptrdiff_t stride;
  std::array<Idct, 2> idct;  // By IdctOutput.
};

// The position and the quantiser weight of each coefficient, in the order in which they are coded.
struct WeightedScan {
  std::array<uint8_t, 64> positions;
  std::array<uint8_t, 64> weights;
};

struct PictureJob {
  struct Sources {
    const Mpeg2Picture* forward;  // Either may be null.
    const Mpeg2Picture* backward;
    const QuantMatrices& matrices;
    bool fastB;  // B pictures are predicted by copying whole samples.
  };

  // For the frame or field that the picture's description names, before it is counted as decoded.
  PictureJob(const Mpeg2Picture& picture, const Sources& sources, MacroblockMap& map);

  bool isField() const { return coding.structure != Structure::kFrame; }
  int parity() const { return coding.structure == Structure::kBottomField; }

  bool isMpeg2;
  PictureHeader header;
  PictureCodingExtension coding;

  int mbColumns;
  int mbRows;  // Of this frame or field.
  bool halfWidth;
  bool topFieldOnly;  // A B frame at half height: every other line is left out.

  std::array<uint8_t*, kComponentCount> planes;
  ptrdiff_t stride;  // Between the luma lines of this frame or field. That of chroma is half.
  uint8_t* status;   // This frame's or field's first row in the MacroblockMap.
  ptrdiff_t statusStride;

  std::array<Reference, kDirectionCount> references;
  const Interpolation* interpolation;
  std::array<std::array<BlockTarget, kBlocksPerMb>, 2> targets;  // By dct_type.
  WeightedScan intraScan;
  WeightedScan nonIntraScan;

 private:
  void SetUpReferences(const Mpeg2Picture& picture, const Sources& sources);
  BlockTarget TargetOf(int block, bool fieldDct) const;
};

}  // namespace quobrin::mpeg2
