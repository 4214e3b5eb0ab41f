// The deblocking filter's arithmetic (clauses 8.7.2.3 and 8.7.2.4).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "common/cpu.h"
#include "h264/mb_info.h"

namespace quobrin::h264 {

enum EdgeDirection { kVerticalEdge, kHorizontalEdge };

// Kernels load it as one word.
struct alignas(8) EdgeThresholds {
  uint8_t tc0[4];  // By strength.
  uint8_t alpha;
  uint8_t beta;
  uint8_t unused[2];
};

// The strength of each of an edge's four segments, the first in the lowest byte.
using EdgeStrengths = uint32_t;
inline constexpr int kStrongStrength = 4;
inline constexpr EdgeStrengths kEverySegment = 0x01010101;
inline constexpr EdgeStrengths kIntraStrengths = 3 * kEverySegment;
inline constexpr EdgeStrengths kStrongStrengths = kStrongStrength * kEverySegment;

// One line across an edge. `q0` is the first sample after the edge, and `step` leads to the next.
void H264FilterLumaLine(uint8_t* q0, ptrdiff_t step, const EdgeThresholds& thresholds, int strength);
void H264FilterChromaLine(uint8_t* q0, ptrdiff_t step, const EdgeThresholds& thresholds, int strength);

// The motion of a picture's macroblocks, which the strengths of edges between inter macroblocks compare: by list, the
// vectors of their 4x4 blocks in raster order (none of list 1 where no macroblock uses it), and their references.
struct MotionField {
  const H264MbMotion* vectors[2];
  const H264MbInfo* info;
};

// Byte constants of the SIMD filters, each in all sixteen lanes, kept where the compiler cannot see them: it otherwise
// builds each from an immediate value in three instructions, in every call, where one load does.
struct alignas(16) LoopFilterConstants {
  using Lanes = std::array<uint8_t, 16>;
  Lanes one, two, three, alphaAt, betaAt, correctionBias;
};
extern const LoopFilterConstants kLoopFilterConstants;

struct LoopFilterKernels {
  // Sixteen lines.
  using Luma = void (*)(uint8_t* q0, ptrdiff_t stride, const EdgeThresholds& thresholds, EdgeStrengths strengths);
  // Eight lines in each of the two planes.
  using Chroma = void (*)(uint8_t* q0, ptrdiff_t stride, ptrdiff_t toCr, const EdgeThresholds& cb,
                          const EdgeThresholds& cr, EdgeStrengths strengths);

  // Bit b of the lower half is set when 4x4 block b and the one on its left predict from other pictures, or from
  // pictures a whole sample apart (bS 1, clause 8.7.2.1); the upper half likewise for the block above. The blocks
  // left of and above the first row and column are those of `left` and `top`, all three indices in `field`.
  // `verticalLimit` is 4 quarter samples between frame macroblocks and 2 between fields.
  using MotionEdges = uint32_t (*)(const MotionField& field, ptrdiff_t mb, ptrdiff_t left, ptrdiff_t top,
                                   int verticalLimit);

  explicit LoopFilterKernels(SimdLevel level);

  // By direction, and whether the strengths are kStrongStrengths or all lower.
  Luma luma[2][2];
  Chroma chroma[2][2];
  // By the number of lists, less one. The form for one reads nothing of list 1.
  MotionEdges motionEdges[2];
};

void InstallSimdKernels(LoopFilterKernels& kernels, SimdLevel level);

}  // namespace quobrin::h264
