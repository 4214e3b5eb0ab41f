// Intra prediction, in place, from the samples above and left of a block.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quobrin::rv89 {

// Which of a macroblock's neighbours cannot be predicted from.
using NeighbourFlags = unsigned;
inline constexpr NeighbourFlags kLeftMissing = 1;
inline constexpr NeighbourFlags kTopRightMissing = 2;  // In the last column only, whatever the slice.
inline constexpr NeighbourFlags kTopMissing = 4;

enum IntraMode : int8_t {
  kModeMissing = -1,  // Of a neighbour that is not there.
  kModeDc,
  kModeVertical,
  kModeHorizontal,
  kModeDownRight,
  kModeDownLeft,
  kModeVerticalRight,
  kModeVerticalLeft,
  kModeHorizontalUp,
  kModeHorizontalDown,
  kModeCount,
  kModePlane = 3,  // 16x16 blocks have this in place of the directions.
};

// What a mode reads of a neighbour that is missing, which only an invalid stream asks for: the level of DC prediction
// without either neighbour. The plane mode alone reads its neighbours regardless, so the decoder puts this value in the
// margin beside the picture before its rows are decoded.
inline constexpr uint8_t kMissingSample = 128;

void IntraPred16x16(uint8_t* dst, ptrdiff_t stride, IntraMode mode, NeighbourFlags flags);
void IntraPredChroma(uint8_t* dst, ptrdiff_t stride, IntraMode mode, NeighbourFlags flags);

// `block` is the place in the macroblock, in raster order.
void IntraPred4x4(uint8_t* dst, ptrdiff_t stride, IntraMode mode, NeighbourFlags flags, int block);

// Chroma blocks have the neighbours that the corner blocks of luma have.
inline constexpr int kChromaBlockAs4x4[4] = {0, 3, 12, 15};

}  // namespace quobrin::rv89
