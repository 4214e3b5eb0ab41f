// What a picture keeps of each macroblock, for its neighbours, the deblocking filter and direct prediction.
#pragma once

#include <array>
#include <bit>
#include <cstdint>

#include "h264/syntax/slice_header.h"

namespace quobrin::h264 {

inline constexpr int kMbSize = 16;

// In quarter luma samples.
struct alignas(4) MotionVector {
  bool operator==(const MotionVector& other) const {
    return std::bit_cast<uint32_t>(*this) == std::bit_cast<uint32_t>(other);
  }

  int16_t x;
  int16_t y;
};

// The vectors of one list, by 4x4 block in raster order.
using H264MbMotion = std::array<MotionVector, 16>;

// The 8x8 quarter that holds a 4x4 block, and the first block of a quarter.
constexpr int QuarterAt(int x, int y) { return (x >> 1) + (y & 2); }
constexpr int QuarterOf(int block) { return (block >> 1 & 1) + (block >> 2 & 2); }
constexpr int FirstBlockOf(int quarter) { return (quarter & 1) * 2 + (quarter & 2) * 4; }

// Names a reference frame or field regardless of any slice's lists. `frameId` is unique within the picture buffer.
using ReferenceId = uint8_t;
inline constexpr ReferenceId kNoReferenceId = 0xFF;
constexpr ReferenceId MakeReferenceId(int frameId, H264PictureStructure structure) {
  return static_cast<ReferenceId>(frameId << 2 | structure);
}
constexpr int FrameIdOf(ReferenceId id) { return id >> 2; }

// Reference indices that name no picture.
inline constexpr int8_t kListUnused = -1;
inline constexpr int8_t kUnavailable = -2;

// The largest parts of a macroblock within which the motion is known to be the same.
enum class MotionShape : uint8_t { k16x16, k16x8, k8x16, k8x8, k4x4 };

struct H264MbInfo {
  enum Flags : uint16_t {
    kIntraNxN = 1 << 0,
    kIntra16x16 = 1 << 1,
    kPcm = 1 << 2,
    kIntra = kIntraNxN | kIntra16x16 | kPcm,
    kInter = 1 << 3,
    kSkipped = 1 << 4,
    kDirect = 1 << 5,  // B_Skip or B_Direct_16x16.
    kField = 1 << 6,   // Also in field pictures.
    kTransform8x8 = 1 << 7,
    kResidualLost = 1 << 8,  // With its data partition.
  };

  // The parts of `pattern`.
  static constexpr uint8_t kLumaPattern = 0x0F;
  static constexpr uint8_t kChromaDcPattern = 0x10;
  static constexpr uint8_t kChromaAcPattern = 0x20;

  bool Is(int anyOf) const { return (flags & anyOf) != 0; }
  bool available() const { return flags != 0; }
  // Without a branch, for choosing contexts.
  int AvailableAndNot(int anyOf) const { return int{available()} & int{!Is(anyOf)}; }

  uint32_t slice;  // Numbers go on from one use of a picture record to the next, so nothing needs clearing.
  uint16_t flags;
  uint16_t codedBlocks;                             // The 4x4 luma blocks with coefficients, in raster order.
  std::array<std::array<int8_t, 4>, 2> refIdx;      // By list and quarter.
  std::array<std::array<ReferenceId, 4>, 2> refId;  // Likewise.
  std::array<uint8_t, kComponentCount> qp;
  uint8_t pattern;  // coded_block_pattern.
  MotionShape shape;
  uint8_t directQuarters;
  uint8_t chromaPredMode;
};

// Before anything of it has been read.
inline constexpr H264MbInfo kBlankMb = {
    .refIdx = {{{kListUnused, kListUnused, kListUnused, kListUnused},
                {kListUnused, kListUnused, kListUnused, kListUnused}}},
    .refId = {{{kNoReferenceId, kNoReferenceId, kNoReferenceId, kNoReferenceId},
               {kNoReferenceId, kNoReferenceId, kNoReferenceId, kNoReferenceId}}},
};

// Stands in for a neighbour outside the picture or the slice, with the values that contexts then assume.
inline constexpr H264MbInfo kUnavailableMb = {
    .refIdx = {{{kUnavailable, kUnavailable, kUnavailable, kUnavailable},
                {kUnavailable, kUnavailable, kUnavailable, kUnavailable}}},
    .refId = kBlankMb.refId,
    .pattern = H264MbInfo::kLumaPattern,
};

}  // namespace quobrin::h264
