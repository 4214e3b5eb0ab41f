/*
 * Builds the prediction of one macroblock from a reference picture: with one vector, with four,
 * with overlapped blocks, or averaged onto a prediction that the destination already holds. Apart
 * from plain copies and chroma blocks that are interpolated in pairs, the samples come through
 * PredictArea, which splits a vector in half samples into a whole position and a phase for the
 * kernel. The two averaging methods call Predict on a buffer of their own first and then mix it
 * into the destination.
 */
#include "rvg2/prediction.h"

#include <algorithm>
#include <cstring>

#include "rvg2/motion.h"

namespace quobrin::rvg2 {
namespace {

constexpr int kHalfBlock = kBlockSize / 2;

// Of a luma block within its macroblock.
constexpr int BlockX(int block) { return block % 2 * kBlockSize; }
constexpr int BlockY(int block) { return block / 2 * kBlockSize; }

template <int kSize>
void CopySquare(uint8_t* dst, ptrdiff_t dstStride, const uint8_t* src, ptrdiff_t srcStride) {
  for (int y = 0; y < kSize; ++y) std::memcpy(dst + y * dstStride, src + y * srcStride, kSize);
}

// At any other precision the phase is that of a whole sample, so the shift at the point of use
// rounds an odd vector down: 5 becomes 2 samples and -5 becomes -3.
HalfPelPhase PhaseOf(Vector vector, Precision precision) {
  return precision == Precision::kHalfSample ? HalfPelPhaseOf(vector.x, vector.y) : kFullPel;
}

bool AllEqual(const Rvg2MacroblockVectors& vectors) {
  return vectors[0] == vectors[1] && vectors[0] == vectors[2] && vectors[0] == vectors[3];
}

// The columns or rows of a block at `offset` that, moved by `shift` half samples, lie in a macroblock of `size`.
struct Window {
  // Both ends are rounded so that the two samples around a half position lie inside. For offset 8,
  // shift 5 and size 16, `last` is 7 - 3 = 4: column 4 lands on 14.5, while column 5 would need
  // sample 16. A shift that moves the block right out of the macroblock leaves `last` below
  // `first`, and so no samples.
  Window(int offset, int shift, int size)
      : first(std::max(-(offset + (shift >> 1)), 0)),
        last(std::min(size - 1 - offset + (-shift >> 1), kBlockSize - 1)) {}

  int first;
  int last;
};

}  // namespace

void CopyMacroblock(const MacroblockView& dst, const MacroblockView& src) {
  CopySquare<kMacroblockSize>(dst.corners[kY], dst.lumaStride, src.corners[kY], src.lumaStride);
  for (const Component component : {kCb, kCr}) {
    CopySquare<kBlockSize>(dst.corners[component], dst.chromaStride, src.corners[component], src.chromaStride);
  }
}

QUOBRIN_ALWAYS_INLINE void MotionCompensator::PredictArea(uint8_t* dst, ptrdiff_t stride, const Plane& reference,
                                                          Area area, Vector vector, Precision precision) {
  const HalfPelPhase phase = PhaseOf(vector, precision);
  // One more column and row are fetched, because a half position needs the next sample too. For an
  // area at x = 16 and a vector of -3, the block starts at 14 and the phase adds the half, which
  // makes 14.5. The kernel must go on with the stride of the fetched block, not with that of the
  // plane.
  const SourceBlock source =
      edge_.Fetch(reference, area.x + (vector.x >> 1), area.y + (vector.y >> 1), area.width + 1, area.height + 1);
  halfPel_.Get(Blend::kPut, area.width, phase)(dst, stride, source.data, source.stride, area.height, roundingControl_);
}

QUOBRIN_ALWAYS_INLINE void MotionCompensator::PredictChroma(const MacroblockView& dst, const Planes& reference,
                                                            MacroblockPosition at, Vector vector, Precision precision) {
  const Area area{at.column * kBlockSize, at.row * kBlockSize, kBlockSize, kBlockSize};
  // Both planes have one size and stride, so where the one block lies within its margin, so does the other, and both
  // are interpolated together.
  const Plane& cb = reference[kCb];
  const Plane& cr = reference[kCr];
  const int x = area.x + (vector.x >> 1);
  const int y = area.y + (vector.y >> 1);
  if (cb.Covers(x, y, area.width + 1, area.height + 1) && cb.stride == cr.stride) [[likely]] {
    halfPel_.GetPair(PhaseOf(vector, precision))(dst.corners[kCb], dst.corners[kCr], dst.chromaStride, cb.At(x, y),
                                                 cr.At(x, y), cb.stride, area.height, roundingControl_);
    return;
  }
  PredictArea(dst.corners[kCb], dst.chromaStride, cb, area, vector, precision);
  PredictArea(dst.corners[kCr], dst.chromaStride, cr, area, vector, precision);
}

void MotionCompensator::Predict(const MacroblockView& dst, const Planes& reference, MacroblockPosition at,
                                Vector vector, Precision precision) {
  PredictWhole(dst, reference, at, vector, precision);
}

QUOBRIN_ALWAYS_INLINE void MotionCompensator::PredictWhole(const MacroblockView& dst, const Planes& reference,
                                                           MacroblockPosition at, Vector vector, Precision precision) {
  // Without motion the samples are copied as they are, whatever the precision, and no kernel runs.
  if (vector == Vector()) return CopyMacroblock(dst, MacroblockView::In(reference, at));
  const Area area{at.column * kMacroblockSize, at.row * kMacroblockSize, kMacroblockSize, kMacroblockSize};
  PredictArea(dst.corners[kY], dst.lumaStride, reference[kY], area, vector, precision);
  PredictChroma(dst, reference, at, ChromaVector(vector), precision);
}

void MotionCompensator::Predict(const MacroblockView& dst, const Planes& reference, MacroblockPosition at,
                                const Rvg2MacroblockVectors& vectors, Precision precision) {
  // Four equal vectors take one luma fetch for 16x16 samples instead of four for 8x8.
  if (AllEqual(vectors)) return PredictWhole(dst, reference, at, vectors[0], precision);
  for (int block = 0; block < kLumaBlocks; ++block) {
    const Area area{at.column * kMacroblockSize + BlockX(block), at.row * kMacroblockSize + BlockY(block), kBlockSize,
                    kBlockSize};
    PredictArea(dst.Block(block), dst.lumaStride, reference[kY], area, vectors[block], precision);
  }
  PredictChroma(dst, reference, at, ChromaVector(vectors), precision);
}

void MotionCompensator::PredictOverlapped(const MacroblockView& dst, const Planes& reference, MacroblockPosition at,
                                          const Rvg2MacroblockVectors& vectors, const OverlapNeighbours& near,
                                          Precision precision) {
  for (int block = 0; block < kLumaBlocks; ++block) {
    const Vector own = vectors[block];
    // A neighbour that is absent is replaced by the block's own vector.
    const auto remote = [own](const Rvg2MacroblockVectors* from, int index) { return from ? (*from)[index] : own; };
    // `block ^ 1` is the block beside this one, and `block ^ 2` the one above or below. Block 0
    // takes its left vector from block 1 of the left macroblock and its right one from block 1 of
    // this macroblock. The macroblock below is not consulted, so blocks 2 and 3 use their own
    // vector there.
    const Vector left = remote(BlockX(block) == 0 ? near.left : &vectors, block ^ 1);
    const Vector right = remote(BlockX(block) == 0 ? &vectors : near.right, block ^ 1);
    const Vector above = remote(BlockY(block) == 0 ? near.above : &vectors, block ^ 2);
    const Vector below = remote(BlockY(block) == 0 ? &vectors : nullptr, block ^ 2);

    const auto predict = [&](uint8_t* samples, ptrdiff_t stride, Area part, Vector vector) {
      // This must come first, while `part` is still relative to the block. For block 3 of a
      // macroblock in column 2, a part at x = 4 goes to column 4 of `samples`, but is predicted
      // for 32 + 8 + 4 = 44 in the picture.
      samples += part.y * stride + part.x;
      part.x += at.column * kMacroblockSize + BlockX(block);
      part.y += at.row * kMacroblockSize + BlockY(block);
      PredictArea(samples, stride, reference[kY], part, vector, precision);
    };
    constexpr Area kWhole{0, 0, kBlockSize, kBlockSize};
    // With five equal vectors the three predictions would hold the same samples, so one goes
    // straight to the destination.
    if (left == own && right == own && above == own && below == own) {
      predict(dst.Block(block), dst.lumaStride, kWhole, own);
      continue;
    }

    OverlapPredictions predictions;
    predict(predictions.own, kBlockSize, kWhole, own);
    // A neighbour's vector serves the half of the block that is next to it: the upper four rows
    // follow the vector above and the lower four the one below, and the columns are split likewise
    // between left and right.
    predict(predictions.vertical, kBlockSize, {0, 0, kBlockSize, kHalfBlock}, above);
    predict(predictions.vertical, kBlockSize, {0, kHalfBlock, kBlockSize, kHalfBlock}, below);
    predict(predictions.horizontal, kBlockSize, {0, 0, kHalfBlock, kBlockSize}, left);
    predict(predictions.horizontal, kBlockSize, {kHalfBlock, 0, kHalfBlock, kBlockSize}, right);
    kernels_.overlap(dst.Block(block), dst.lumaStride, predictions);
  }
  PredictChroma(dst, reference, at, ChromaVector(vectors), precision);
}

void MotionCompensator::Average(const MacroblockView& dst, const Planes& reference, MacroblockPosition at,
                                const Rvg2MacroblockVectors& vectors, Precision precision) {
  MacroblockBuffer second;
  Predict(second.View(), reference, at, vectors, precision);
  kernels_.average16(dst.corners[kY], dst.lumaStride, second.luma);
  kernels_.average8(dst.corners[kCb], dst.chromaStride, second.cb);
  kernels_.average8(dst.corners[kCr], dst.chromaStride, second.cr);
}

void MotionCompensator::AverageWithinMacroblock(const MacroblockView& dst, const Planes& pPicture,
                                                MacroblockPosition at, const Rvg2MacroblockVectors& vectors) {
  MacroblockBuffer buffer;
  const MacroblockView second = buffer.View();
  // This predicts the whole macroblock, even from samples outside the one at the same place in
  // `pPicture`. The windows below leave those out, and there `dst` keeps what it had.
  Predict(second, pPicture, at, vectors, Precision::kHalfSample);

  const auto average = [&](int block, Window columns, Window rows) {
    for (int y = rows.first; y <= rows.last; ++y) {
      uint8_t* const samples = dst.Block(block) + y * dst.BlockStride(block);
      const uint8_t* const others = second.Block(block) + y * second.BlockStride(block);
      for (int x = columns.first; x <= columns.last; ++x) {
        // The average rounds down: 5 and 8 give 6.
        samples[x] = static_cast<uint8_t>((samples[x] + others[x]) >> 1);
      }
    }
  };
  for (int block = 0; block < kLumaBlocks; ++block) {
    average(block, {BlockX(block), vectors[block].x, kMacroblockSize},
            {BlockY(block), vectors[block].y, kMacroblockSize});
  }
  const Vector chroma = ChromaVector(vectors);
  for (int block = kLumaBlocks; block < kBlocksPerMacroblock; ++block) {
    // Cb and Cr share one vector and so the same windows. The offset is 0 because a chroma plane
    // has a single block in the macroblock.
    average(block, {0, chroma.x, kBlockSize}, {0, chroma.y, kBlockSize});
  }
}

}  // namespace quobrin::rvg2
