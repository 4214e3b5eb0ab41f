// What a macroblock leaves behind for its neighbours, for the deblocking filter and for later B pictures.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "rv89/dsp/intra.h"

namespace quobrin::rv89 {

// The order breaks ties when RealVideo 9 picks a code table by the neighbours' commonest type.
enum MbType : uint8_t {
  kMbIntra4x4,
  kMbIntra16x16,
  kMbInter16x16,
  kMbInter8x8,
  kMbForward,
  kMbBackward,
  kMbSkip,  // A copy in P pictures; kMbDirect without a residual in B pictures.
  kMbDirect,
  kMbInter16x8,
  kMbInter8x16,
  kMbBidir,
  kMbInter16x16Dc,  // Its luma residual is coded like that of kMbIntra16x16.
  kMbTypeCount,
};

template <MbType... kTypes>
constexpr bool IsOneOf(MbType type) {
  return ((1 << kTypes) | ...) >> type & 1;
}

constexpr bool IsIntra(MbType type) { return IsOneOf<kMbIntra4x4, kMbIntra16x16>(type); }
constexpr bool IsDirect(MbType type) { return IsOneOf<kMbSkip, kMbDirect>(type); }
constexpr bool IsPartitioned(MbType type) { return IsOneOf<kMbInter8x8, kMbInter16x8, kMbInter8x16>(type); }
constexpr bool HasSeparateDc(MbType type) { return IsOneOf<kMbIntra16x16, kMbInter16x16Dc>(type); }

// In thirds of a sample in RealVideo 8, in quarters in RealVideo 9.
struct alignas(4) MotionVector {
  int16_t x;
  int16_t y;
};

// One bit per 4x4 block: 16 of luma, 4 of Cb and 4 of Cr, each plane in raster order.
using BlockMask = uint32_t;
inline constexpr int kFirstCbBlock = 16;
inline constexpr int kFirstCrBlock = 20;
inline constexpr int kBlockCount = 24;
inline constexpr BlockMask kLumaBlocks = 0xFFFF;
inline constexpr BlockMask kAllBlocks = 0xFFFFFF;

struct MbInfo {
  // Per 8x8 quadrant; zero where none is coded. kMbBackward keeps its vector here too.
  std::array<MotionVector, 4> vectors;
  MotionVector backwardVector;  // Of kMbBackward and kMbBidir only.
  BlockMask codedMask;          // The blocks that the deblocking filter treats as coded.
  uint16_t edgeMask;            // RealVideo 9: the luma blocks with a large vector step at their left or top edge.
  MbType type;
  uint8_t qp;
};

// Where a macroblock's samples lie.
struct MbSamples {
  uint8_t* luma;
  uint8_t* cb;
  uint8_t* cr;
  ptrdiff_t lumaStride;
  ptrdiff_t chromaStride;
};

// A macroblock's place in its picture and slice.
struct MbSite {
  bool hasLeft() const { return !(flags & kLeftMissing); }
  bool hasTop() const { return !(flags & kTopMissing); }
  bool inLastColumn() const { return flags & kTopRightMissing; }

  MbInfo& left() const { return info[-1]; }
  MbInfo& above() const { return info[-columns]; }
  MbInfo& aboveLeft() const { return info[-columns - 1]; }
  MbInfo& aboveRight() const { return info[-columns + 1]; }

  MbInfo* info;
  int columns;  // Of the picture.
  int x;
  int y;
  NeighbourFlags flags;
  bool aboveLeftInSlice;
};

}  // namespace quobrin::rv89
