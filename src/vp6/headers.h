// The header of a VP6.2 frame.
#pragma once

#include <optional>

#include "vp6/range_decoder.h"

namespace quobrin::vp6 {

enum class LumaFilter {
  kBilinear,
  kFourTap,
  kAdaptive,  // Four taps, except for long vectors and flat blocks.
};

struct FilterInfo {
  LumaFilter luma = LumaFilter::kBilinear;
  int varianceThreshold = 0;
  int maxVectorLength = 0;
  int selection = 0;
};

// What a frame does not state carries over from the frames before it.
struct FrameHeader {
  bool inter = false;
  int quantiser = 0;
  bool golden = false;   // The frame becomes the golden frame, as key frames always do.
  bool deblock = false;  // Smooth the block edges of the references.
  bool interlaced = false;
  int mbColumns = 0;
  int mbRows = 0;
  FilterInfo filter;
};

inline bool IsInterFrame(ByteSpan frame) { return !frame.empty() && (frame[0] & 0x80) != 0; }

// Leaves `coder` at the first symbol after the header. None for other versions of VP6, for frames in two partitions
// and for an empty size.
std::optional<FrameHeader> Vp6ParseFrameHeader(ByteSpan frame, const FrameHeader& previous, Vp6RangeDecoder& coder);

}  // namespace quobrin::vp6
