/*
 * Writes the prediction for a macroblock into the target frame. CopyMacroblock serves macroblocks
 * without motion, and FetchBlock does one 8x8 block with its vector: Locate finds the source with
 * a margin, block edges inside it are smoothed if the header asks for it, and the result is copied
 * or interpolated. The smoothed samples live in a buffer that the next such block overwrites.
 */
#include "vp6/prediction.h"

#include <cstdlib>

#include "vp6/tables.h"

namespace quobrin::vp6 {
namespace {

// Of every other sample in both directions.
int Variance(SourceBlock block) {
  int sum = 0;
  int squares = 0;
  for (int y = 0; y < 8; y += 2) {
    for (int x = 0; x < 8; x += 2) {
      const int sample = block.data[y * block.stride + x];
      sum += sample;
      squares += sample * sample;
    }
  }
  // For 16 samples this is the variance: eight of 10 and eight of 20 give (64000 - 57600) / 256 =
  // 25.
  return (16 * squares - sum * sum) >> 8;
}

}  // namespace

void Predictor::CopyMacroblock(const Planes& reference, int x, int y) const {
  for (const Component plane : {kY, kCb, kCr}) {
    const int shift = plane == kY ? 0 : 1;
    const int size = 16 >> shift;
    const ptrdiff_t stride = target_[plane].stride;
    // Stride and offset come from the target but also address the reference, so both frames must
    // have the same layout.
    const ptrdiff_t offset = (y >> shift) * stride + (x >> shift);
    copies_.Get(Blend::kPut, size, kFullPel)(target_[plane].data + offset, stride, reference[plane].data + offset,
                                             stride, size, 0);
  }
}

void Predictor::FetchBlock(const Planes& reference, BlockPosition block, MotionVector vector) {
  // In eighths of a sample. Deblocking and the choice of the filter look at the position rounded toward zero.
  const int scale = block.plane == kY ? 2 : 1;
  const int eighthsX = vector.x * scale;
  const int eighthsY = vector.y * scale;
  const int wholeX = eighthsX / 8;
  const int wholeY = eighthsY / 8;
  SourceBlock source = Locate(reference[block.plane], block.x + wholeX, block.y + wholeY, block.lineStep);

  // Gives the distance to the next block edge of the reference: a shift by 3 samples meets one
  // after 5. If both are 0, the block lies on the grid and has no edge inside.
  const int edgeX = -wholeX & 7;
  const int edgeY = -wholeY & 7;
  if (header_.deblock && (edgeX | edgeY) != 0) {
    kernels_.fetchDeblocked(deblocked_, source.data, source.stride, edgeX, edgeY, kVp6DeblockLimit[header_.quantiser]);
    // From here on, the filters and the variance test see the smoothed copy.
    source = {deblocked_.Block(), DeblockedArea::kStride};
  }

  uint8_t* const dst = target_[block.plane].At(block.x, block.y);
  const ptrdiff_t dstStride = target_[block.plane].stride * block.lineStep;
  // A luma vector of -5 is -10 eighths: the whole part is -1, the fraction 6, and `src` moves one
  // more sample to the left, since -10 = -16 + 6.
  const int fractionX = eighthsX & 7;
  const int fractionY = eighthsY & 7;
  // The filters count their fraction from the sample to the left and above.
  const uint8_t* const src = source.data + ((eighthsY >> 3) - wholeY) * source.stride + ((eighthsX >> 3) - wholeX);

  if ((fractionX | fractionY) == 0) {
    copies_.Get(Blend::kPut, 8, kFullPel)(dst, dstStride, src, source.stride, 8, 0);
  } else if (block.plane == kY && UsesFourTaps(vector, source)) {
    const auto taps = [&](int fraction) {
      // Luma fractions are even, so 2, 4 and 6 select entries 0, 1 and 2.
      return fraction == 0 ? nullptr : kVp6FourTapFilters[header_.filter.selection][fraction / 2 - 1];
    };
    kernels_.filterFourTap(dst, dstStride, src, source.stride, taps(fractionX), taps(fractionY));
  } else {
    kernels_.filterBilinear(dst, dstStride, src, source.stride, fractionX, fractionY);
  }
}

SourceBlock Predictor::Locate(const Plane& reference, int x, int y, int lineStep) {
  constexpr int kReach = DeblockedArea::kReach;
  constexpr int kSize = DeblockedArea::kSize;
  // For a field block the area is twice as tall, and the doubled stride below then picks the lines
  // of one field.
  const SourceBlock area = edges_.Fetch(reference, x - kReach, y - kReach * lineStep, kSize, kSize * lineStep);
  const ptrdiff_t stride = area.stride * lineStep;
  return {area.data + kReach * stride + kReach, stride};
}

bool Predictor::UsesFourTaps(MotionVector vector, SourceBlock source) const {
  const FilterInfo& filter = header_.filter;
  if (filter.luma != LumaFilter::kAdaptive) return filter.luma == LumaFilter::kFourTap;
  // Long vectors and, below, flat blocks go to the bilinear filter. A threshold of 0 turns the
  // variance test off.
  if (std::abs(vector.x) > filter.maxVectorLength || std::abs(vector.y) > filter.maxVectorLength) return false;
  return filter.varianceThreshold == 0 || Variance(source) >= filter.varianceThreshold;
}

}  // namespace quobrin::vp6
