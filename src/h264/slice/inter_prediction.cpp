/*
 * Predicts the samples of an inter macroblock from its stored reference indices and vectors. The
 * constructor derives the slice's weights; Predict then splits each macroblock by its shape, and
 * Interpolate reads the reference plane directly or, near its edge, leaves the work to
 * InterpolateAtEdge. Prediction from one list is weighted in place. With two lists the first lands
 * in the target, and the second is either averaged onto it or put into secondPrediction_ and
 * merged by WeightBi. That scratch and the edge buffers are reused, so partitions must be
 * predicted one after the other.
 */
#include "h264/slice/inter_prediction.h"

#include <algorithm>

namespace quobrin::h264 {
namespace {

// The luma filter's reach around a block.
constexpr int kTapsBefore = 2;
constexpr int kTapsAfter = 3;
// Extra rows or columns that a filtered block reads: 16 samples need 21.
constexpr int kTaps = kTapsBefore + kTapsAfter;

constexpr int kImplicitLog2Denominator = 5;
constexpr int kEvenImplicitWeight = 1 << kImplicitLog2Denominator;

// Gives the weight of the list 1 picture in 64ths; list 0 gets the rest. A factor of 64 gives 64
// >> 2 = 16 against 48. Without a factor, or with a long-term `second`, both get 32.
int ImplicitWeight(int32_t currentPoc, const ListedPicture& first, const ListedPicture& second) {
  const std::optional<int> factor = DistScaleFactor(currentPoc, first, second);
  if (!factor || second.longTerm) return kEvenImplicitWeight;
  const int weight = *factor >> 2;
  return weight < -64 || weight > 128 ? kEvenImplicitWeight : weight;
}

uint8_t* PlaneOf(const MbSamples& samples, int component) {
  return component == kY ? samples.luma : component == kCb ? samples.chroma.cb : samples.chroma.cr();
}

ptrdiff_t StrideOf(const MbSamples& samples, int component) {
  return component == kY ? samples.stride : samples.chroma.stride;
}

// Plane::Covers with one branch: the block lies within when no distance to the margin's edges is negative.
// Plane::Covers compares instead, since it takes any coordinate; here vectors and picture sizes are bounded far below
// overflow.
QUOBRIN_ALWAYS_INLINE bool Covers(const Plane& plane, int x, int y, int blockWidth, int blockHeight) {
  // The OR is negative if any term is. With width 64 and margin 16, a block 21 wide at x = 60
  // gives 64 + 32 - 21 - 76 = -1: its last column, 80, is one past the margin's last, 79.
  const int left = x + plane.margin;
  const int top = y + plane.margin;
  return (left | top | (plane.width + 2 * plane.margin - blockWidth - left) |
          (plane.height + 2 * plane.margin - blockHeight - top)) >= 0;
}

}  // namespace

// With `integerSamples` the mask of 0 drops the fraction of each vector; otherwise 7 keeps three
// bits, of which luma uses two.
H264InterPred::H264InterPred(const SliceHeader& slice, const SliceReferences& references, bool integerSamples)
    : slice_(slice),
      references_(references),
      hasChroma_(slice.sps->chromaFormat != ChromaFormat::kMonochrome),
      chromaRowShift_(ChromaRowShift(slice.sps->chromaFormat)),
      fractionMask_(integerSamples ? 0 : 7) {
  H264SetupPredWeights();
}

void H264InterPred::H264SetupPredWeights() {
  const PredWeightTable& table = slice_.weights;
  const PredWeightTable::Entry neutral = {NeutralWeight(table.log2Denominator[kY]),
                                          NeutralWeight(table.log2Denominator[kCb]),
                                          NeutralWeight(table.log2Denominator[kCr])};
  for (const int list : {0, 1}) {
    for (size_t index = 0; index < table.entries[list].size(); ++index) {
      // One bit for each index whose entry differs from neutral in any component, so that
      // prediction from one list can skip weighting after a single test.
      weightedReferences_[list] |= uint32_t{table.entries[list][index] != neutral} << index;
    }
  }
  if (slice_.weighting != Weighting::kImplicit) return;
  for (int set = 0; set < references_.setCount(); ++set) {
    const ReferenceLists& lists = references_[set];
    for (int first = 0; first < lists.counts[0]; ++first) {
      for (int second = 0; second < lists.counts[1]; ++second) {
        implicitWeights_[set][first][second] = static_cast<int16_t>(
            ImplicitWeight(lists.currentPoc, lists.entries[0][first].listed, lists.entries[1][second].listed));
      }
    }
  }
}

template <int kWidth>
QUOBRIN_ALWAYS_INLINE void H264InterPred::H264PredictPartition(const Macroblock& mb, const MbSamples& target, int x,
                                                               int y, int height) {
  const Block block = {
      kMbSize * mb.at.x + x,
      kMbSize * (mb.at.row >> mb.field()) + y,
      height,
      {target.luma + y * target.stride + x, target.stride, target.chroma.Offset(x >> 1, y >> chromaRowShift_)}};
  const int quarter = QuarterAt(x >> 2, y >> 2);
  // `y` is a multiple of 4 and so already counts four blocks for each block row: x = 8, y = 4
  // gives block 4 + 2 = 6.
  const int firstBlock = y + (x >> 2);
  const auto& refIdx = mb.info->refIdx;
  if ((refIdx[0][quarter] | refIdx[1][quarter]) >= 0) {
    return H264PredictPartitionBi<kWidth>(mb, block, quarter, firstBlock);
  }

  // At least one list must be in use here, since a negative index would reach before `entries`.
  const int list = refIdx[0][quarter] < 0;
  const int index = refIdx[list][quarter];
  const Reference& reference = references_[mb.listSet].entries[list][index];
  Interpolate<kWidth>(reference, (*mb.motion[list])[firstBlock], block, Blend::kPut);
  // Sets other than 0 list the two fields of each frame, which share its weights: index 5 there
  // tests bit 2.
  if (weightedReferences_[list] >> (index >> (mb.listSet != 0)) & 1) {
    WeightSingle(block, kWidth, ExplicitWeights(mb, list, index));
  }
}

template <int kWidth>
QUOBRIN_ALWAYS_INLINE void H264InterPred::H264PredictPartitionBi(const Macroblock& mb, const Block& block, int quarter,
                                                                 int firstBlock) {
  const int firstIndex = mb.info->refIdx[0][quarter];
  const int secondIndex = mb.info->refIdx[1][quarter];
  const Reference& first = references_[mb.listSet].entries[0][firstIndex];
  const Reference& second = references_[mb.listSet].entries[1][secondIndex];
  Interpolate<kWidth>(first, (*mb.motion[0])[firstBlock], block, Blend::kPut);

  std::array<Weights, kComponentCount> weights;
  // Stays true for default weighting, which leaves `weights` unset and unread.
  bool averages = true;
  if (slice_.weighting == Weighting::kImplicit) {
    const int weight = implicitWeights_[mb.listSet][firstIndex][secondIndex];
    weights.fill({2 * kEvenImplicitWeight - weight, weight, 0, kImplicitLog2Denominator + 1});
    averages = weight == kEvenImplicitWeight;
  } else if (slice_.weighting == Weighting::kExplicit) {
    for (const Component component : {kY, kCb, kCr}) {
      const PredWeight a = ExplicitWeights(mb, 0, firstIndex)[component];
      const PredWeight b = ExplicitWeights(mb, 1, secondIndex)[component];
      const int log2 = slice_.weights.log2Denominator[component];
      // Neutral weights may be too large for the kernel together.
      const bool neutral = a == NeutralWeight(log2) && a == b;
      // Neutral weights are equal, so 1 and 1 with a shift of 1 give the same mean. Other pairs
      // average their offsets, rounding up: 3 and 4 give 4.
      weights[component] =
          neutral ? Weights{1, 1, 0, 1} : Weights{a.weight, b.weight, (a.offset + b.offset + 1) >> 1, log2 + 1};
      averages &= neutral;
    }
  }

  const MotionVector vector = (*mb.motion[1])[firstBlock];
  if (averages) return Interpolate<kWidth>(second, vector, block, Blend::kAverage);
  // Luma takes the first 256 samples; Cb and Cr follow side by side, 8 apart in rows of 16.
  const MbSamples scratch = {secondPrediction_, kMbSize, {secondPrediction_ + kMbSize * kMbSize, kMbSize, kMbSize / 2}};
  Interpolate<kWidth>(second, vector, {block.x, block.y, block.height, scratch}, Blend::kPut);
  WeightBi(block, scratch, kWidth, weights);
}

// A block that stays within the luma margin with its taps stays within the chroma margin too.
template <int kWidth>
QUOBRIN_ALWAYS_INLINE void H264InterPred::Interpolate(const Reference& reference, MotionVector vector,
                                                      const Block& block, Blend blend) {
  // The shift rounds down, so the fraction is never negative: -3 becomes -1 whole sample and 1
  // quarter.
  const int x = block.x + (vector.x >> 2);
  const int y = block.y + (vector.y >> 2);
  // Must precede any read of the planes, which may still be filling. y = 32 and height 16 wait for
  // 52 rows, enough for the taps, which reach row 50.
  reference.WaitForRows(y + block.height + kTapsAfter + 1);
  const Plane& luma = reference.planes[kY];
  if (!Covers(luma, x - kTapsBefore, y - kTapsBefore, kWidth + kTaps, block.height + kTaps)) [[unlikely]] {
    return InterpolateAtEdge(reference, vector, block, kWidth, blend);
  }

  // In eighths of a chroma row. With block.y 8, vector.y 5 and no offset, 4:2:0 gives 37, which is
  // row 4 and 5 eighths. 4:2:2 has as many chroma rows as luma rows, so it doubles that to 74, row
  // 9 and 2 eighths.
  const int chromaY = (4 * block.y + vector.y + reference.chromaOffset) << (1 - chromaRowShift_);
  const Plane& cb = reference.planes[kCb];
  const ChromaBlock<const uint8_t> chroma = {cb.At(x >> 1, hasChroma_ ? chromaY >> 3 : 0), cb.stride,
                                             reference.planes[kCr].data - cb.data};
  if constexpr (kWidth == kMbSize) {
    // The next macroblocks probably move alike: this one's lines, with those the taps reach below.
    PrefetchLinesAhead<false>(luma.At(x, y) + kTapsAfter * luma.stride, luma.stride, chroma.Offset(0, 1), hasChroma_,
                              block.x >> 4);
  }
  kernels_.H264McLumaQpel(blend, kWidth, vector.x & fractionMask_ & 3, vector.y & fractionMask_ & 3)(
      block.target.luma, block.target.stride, luma.At(x, y), luma.stride, block.height);
  if (!hasChroma_) return;
  // The vector alone gives the horizontal fraction, because block.x is a multiple of 4; the
  // vertical one has to include chromaOffset and so comes from chromaY.
  kernels_.H264McChroma(blend, kWidth / 2)(block.target.chroma, chroma, block.height >> chromaRowShift_,
                                           vector.x & fractionMask_, chromaY & fractionMask_);
}

void H264InterPred::InterpolateAtEdge(const Reference& reference, MotionVector vector, const Block& block, int width,
                                      Blend blend) {
  const int x = block.x + (vector.x >> 2);
  const int y = block.y + (vector.y >> 2);
  // Buffer 0 serves luma and then Cb, so the luma kernel has to finish before the chroma fetch. Cb
  // and Cr are read by one call and need separate buffers.
  const SourceBlock luma = edgeBuffers_[0].Fetch(reference.planes[kY], x - kTapsBefore, y - kTapsBefore, width + kTaps,
                                                 block.height + kTaps);
  kernels_.H264McLumaQpel(blend, width, vector.x & fractionMask_ & 3, vector.y & fractionMask_ & 3)(
      block.target.luma, block.target.stride, luma.data + kTapsBefore * (luma.stride + 1), luma.stride, block.height);
  if (!hasChroma_) return;

  const int chromaY = (4 * block.y + vector.y + reference.chromaOffset) * (2 - chromaRowShift_);
  const int height = block.height >> chromaRowShift_;
  // The extra column and row are for interpolating between neighbouring samples.
  const SourceBlock cb = edgeBuffers_[0].Fetch(reference.planes[kCb], x >> 1, chromaY >> 3, width / 2 + 1, height + 1);
  const SourceBlock cr = edgeBuffers_[1].Fetch(reference.planes[kCr], x >> 1, chromaY >> 3, width / 2 + 1, height + 1);
  kernels_.H264McChroma(blend, width / 2)(block.target.chroma, {cb.data, cb.stride, cr.data - cb.data}, height,
                                          vector.x & fractionMask_, chromaY & fractionMask_);
}

void H264InterPred::WeightSingle(const Block& block, int width, const PredWeightTable::Entry& weights) const {
  for (int component = kY; component <= (hasChroma_ ? kCr : kY); ++component) {
    const int log2 = slice_.weights.log2Denominator[component];
    if (weights[component] == NeutralWeight(log2)) continue;
    const bool luma = component == kY;
    kernels_.H264WeightSingle(luma ? width : width / 2)(
        PlaneOf(block.target, component), StrideOf(block.target, component),
        luma ? block.height : block.height >> chromaRowShift_,
        {weights[component].weight, 0, weights[component].offset, log2});
  }
}

QUOBRIN_ALWAYS_INLINE void H264InterPred::WeightBi(const Block& block, const MbSamples& second, int width,
                                                   const std::array<Weights, 3>& weights) const {
  // The target already holds the first prediction and receives the blend.
  kernels_.H264WeightBi(width)(block.target.luma, block.target.stride, second.luma, block.height, weights[kY]);
  if (!hasChroma_) return;
  for (const Component component : {kCb, kCr}) {
    kernels_.H264WeightBi(width / 2)(PlaneOf(block.target, component), block.target.chroma.stride,
                                     PlaneOf(second, component), block.height >> chromaRowShift_, weights[component]);
  }
}

// After the partitions, which GCC inlines only where their bodies are already known.
void H264InterPred::Predict(const Macroblock& mb, const MbSamples& target) {
  switch (mb.info->shape) {
    case MotionShape::k16x16:
      return H264PredictPartition<16>(mb, target, 0, 0, 16);
    case MotionShape::k16x8:
      H264PredictPartition<16>(mb, target, 0, 0, 8);
      return H264PredictPartition<16>(mb, target, 0, 8, 8);
    case MotionShape::k8x16:
      H264PredictPartition<8>(mb, target, 0, 0, 16);
      return H264PredictPartition<8>(mb, target, 8, 0, 16);
    case MotionShape::k8x8:
    case MotionShape::k4x4:
      for (int quarter = 0; quarter < 4; ++quarter) PredictQuarter(mb, target, quarter);
  }
}

// Blocks that move alike are predicted as one, however they were coded.
void H264InterPred::PredictQuarter(const Macroblock& mb, const MbSamples& target, int quarter) {
  const int left = 4 * QuarterArea(quarter).x;
  const int top = 4 * QuarterArea(quarter).y;
  bool wide = true;
  bool tall = true;
  // Only k4x4 quarters can move apart inside. A list that the quarter does not use holds zero
  // vectors and so does not split it. References are stored by quarter, so comparing vectors is
  // enough.
  for (int list = 0; mb.info->shape == MotionShape::k4x4 && list < slice_.listCount(); ++list) {
    const MotionVector* const vectors = &(*mb.motion[list])[FirstBlockOf(quarter)];
    // `wide` means that the two blocks of each row agree, `tall` those of each column. An 8x4
    // split is wide but not tall and is predicted as two 8x4 blocks; if neither holds, there are
    // four of 4x4.
    wide &= vectors[0] == vectors[1] && vectors[4] == vectors[5];
    tall &= vectors[0] == vectors[4] && vectors[1] == vectors[5];
  }
  const int height = tall ? 8 : 4;
  for (int y = top; y < top + 8; y += height) {
    if (wide) {
      H264PredictPartition<8>(mb, target, left, y, height);
    } else {
      H264PredictPartition<4>(mb, target, left, y, height);
      H264PredictPartition<4>(mb, target, left + 4, y, height);
    }
  }
}

}  // namespace quobrin::h264
