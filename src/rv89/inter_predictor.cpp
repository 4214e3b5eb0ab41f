/*
 * Builds the prediction of inter macroblocks from references whose lines may still be on their
 * way. The constructor settles the filter, the precisions and the time weights for the picture;
 * PredictCoded and PredictDirect then call Predict for each macroblock or quadrant and each
 * reference, save for plain copies. A two-way prediction puts the forward part into the caller's
 * samples and the backward part into backwardPrediction_, and Blend merges them in place. As these
 * buffers are shared, an instance can predict only one macroblock at a time.
 */
#include "rv89/inter_predictor.h"

#include <algorithm>

namespace quobrin::rv89 {
namespace {

constexpr BlendWeights kEqualWeights = {kBlendOne / 2, kBlendOne / 2};

// Goes by the picture, so one-way and two-way macroblocks of a B picture share a table and differ
// only in the positions they ask for.
LumaFilter LumaFilterOf(const PictureJob& job) {
  if (job.profile.isRv8) return LumaFilter::kThirdPel;
  return job.header().type == PictureType::kB ? LumaFilter::kHalfPel : LumaFilter::kQuarterPel;
}

// Rounds down. Vectors and their direct parts fit 17 bits.
constexpr int DivideBy3(int value) {
  // Lifts the value above zero, since plain division rounds towards it: -1 becomes 196607 / 3 -
  // 65536 = -1, which leaves a remainder of 2.
  constexpr int kBias = 1 << 16;
  return static_cast<int>(static_cast<unsigned>(value + 3 * kBias) / 3) - kBias;
}

}  // namespace

InterPredictor::InterPredictor(const PictureJob& job)
    : isRv8_(job.profile.isRv8),
      lumaKernels_(kernels_.luma[static_cast<int>(LumaFilterOf(job))]),
      chromaWeights_(isRv8_ ? kChromaTpelWeights : kChromaQpelWeights),
      oneWayLumaPrecision_(isRv8_ ? Precision::kThirdPel : Precision::kQuarterPel),
      precision_(oneWayLumaPrecision_) {
  if (job.forward) forward_ = {&job.forward.planes(), &job.forward->finishedLines};
  // precision_ was copied before this, so chroma keeps its quarter positions in pictures without a
  // backward reference.
  if (!isRv8_ && job.speedLevel == SpeedLevel::kWholePel) oneWayLumaPrecision_ = Precision::kWholePel;
  if (!job.backward) return;

  backward_ = {&job.backward.planes(), &job.backward->finishedLines};
  const int start = job.forward->header.timestamp;
  const int elapsed = job.profile.TicksBetween(start, job.header().timestamp);
  const int interval = job.profile.TicksBetween(start, job.backward->header.timestamp);
  backwardShare_ = elapsed * kBlendOne / interval;
  // The nearer reference weighs more: one tick into an interval of 4, the forward one gets 3/4 and
  // the backward one 1/4.
  directWeights_ = {(interval - elapsed) * kBlendOne / interval, backwardShare_};

  if (job.speedLevel != SpeedLevel::kExact) {
    precision_ = oneWayLumaPrecision_ = Precision::kWholePel;
    // Only the blending becomes equal; vectors are still divided by backwardShare_.
    if (!isRv8_) directWeights_ = kEqualWeights;
  } else if (!isRv8_) {
    precision_ = Precision::kHalfPel;
  }
}

QUOBRIN_ALWAYS_INLINE InterPredictor::Motion InterPredictor::MotionOf(MotionVector vector) {
  // The halves round towards zero: -3 gives -1, where a shift would give -2.
  return {{vector.x, vector.y}, {vector.x / 2, vector.y / 2}};
}

QUOBRIN_ALWAYS_INLINE InterPredictor::Displacement InterPredictor::Split(Vector vector, Precision precision) const {
  const auto [x, y] = vector;
  if (precision == Precision::kThirdPel) {
    // The position is four times the thirds down plus the thirds across: x = -1 and y = 4 give
    // whole steps of -1 and 1, remainders of 2 and 1, and position 6.
    return {DivideBy3(x), DivideBy3(y), 4 * (y - 3 * DivideBy3(y)) + x - 3 * DivideBy3(x)};
  }
  if (precision == Precision::kWholePel) [[unlikely]] {
    return isRv8_ ? Displacement{(x + 1) / 3, (y + 1) / 3, 0} : Displacement{(x + 1) / 4, (y + 1) / 4, 0};
  }
  const int position = 4 * (y & 3) + (x & 3);
  // Any fraction but 0 becomes 2: position 9, which is 1 across and 2 down, turns into (9 | 18) &
  // 10 = 10, which is 2 and 2.
  return {x >> 2, y >> 2, precision == Precision::kHalfPel ? (position | position << 1) & 0b1010 : position};
}

template <int kSize>
QUOBRIN_ALWAYS_INLINE void InterPredictor::Predict(const Source& source, const MbSite& site, int quadrant,
                                                   const Motion& motion, Precision lumaPrecision,
                                                   const MbSamples& samples) {
  constexpr int kKernel = kSize == kMbSize;
  const int offsetX = quadrant % 2 * 8;
  const int offsetY = quadrant / 2 * 8;
  const int x = kMbSize * site.x + offsetX;
  const int y = kMbSize * site.y + offsetY;
  const Planes& planes = *source.planes;
  const Displacement luma = Split(motion.luma, lumaPrecision);
  const Displacement chroma = Split(motion.chroma, precision_);

  constexpr int kLinesBelow = 8;  // Enough for the taps of both luma and chroma, however their vectors round.
  // Has to come before the samples are read. A block wholly above the picture still needs the
  // repeated first line, hence at least 1.
  source.finishedLines->WaitFor(std::max(y + luma.y + kSize + kLinesBelow, 1));

  constexpr int kReach = kLumaTapsBefore + kSize + kLumaTapsAfter;
  const SourceBlock block =
      edges_[0].Fetch(planes[kY], x + luma.x - kLumaTapsBefore, y + luma.y - kLumaTapsBefore, kReach, kReach);
  lumaKernels_[kKernel][luma.position](samples.luma + offsetY * samples.lumaStride + offsetX, samples.lumaStride,
                                       block.data + kLumaTapsBefore * (block.stride + 1), block.stride);

  constexpr int kChromaReach = kSize / 2 + 1;
  const int chromaX = (x >> 1) + chroma.x;
  const int chromaY = (y >> 1) + chroma.y;
  SourceBlock cb = {nullptr, planes[kCb].stride};
  const uint8_t* cr;
  if (planes[kCb].Covers(chromaX, chromaY, kChromaReach, kChromaReach)) [[likely]] {
    cb.data = planes[kCb].At(chromaX, chromaY);
    // Relies on both chroma planes having the same stride, as does the kernel call below, which
    // takes only one.
    cr = planes[kCr].data + (cb.data - planes[kCb].data);
  } else {
    // The luma kernel has run, so edges_[0] is free again; Cb and Cr are read together and need a
    // buffer each.
    cb = edges_[0].Fetch(planes[kCb], chromaX, chromaY, kChromaReach, kChromaReach);
    cr = edges_[1].Fetch(planes[kCr], chromaX, chromaY, kChromaReach, kChromaReach).data;
  }
  const ptrdiff_t offset = offsetY / 2 * samples.chromaStride + offsetX / 2;
  kernels_.chroma[kKernel](samples.cb + offset, samples.cr + offset, samples.chromaStride, cb.data, cr, cb.stride,
                           chromaWeights_[chroma.position]);
}

void InterPredictor::CopyForward(const MbSite& site, const MbSamples& samples) const {
  // The copy uses position 0, so it waits for the macroblock's own lines and none for taps.
  forward_.finishedLines->WaitFor(kMbSize * (site.y + 1));
  const auto& [luma, cb, cr] = *forward_.planes;
  lumaKernels_[1][0](samples.luma, samples.lumaStride, luma.At(16 * site.x, 16 * site.y), luma.stride);
  kernels_.chroma[1](samples.cb, samples.cr, samples.chromaStride, cb.At(8 * site.x, 8 * site.y),
                     cr.At(8 * site.x, 8 * site.y), cb.stride, chromaWeights_[0]);
}

void InterPredictor::PredictCoded(const MbSite& site, const MbSamples& samples) {
  const MbInfo& mb = *site.info;
  if (IsPartitioned(mb.type)) {
    for (int i = 0; i < 4; ++i) Predict<8>(forward_, site, i, MotionOf(mb.vectors[i]), oneWayLumaPrecision_, samples);
  } else if (mb.type == kMbBidir) {
    Predict<16>(forward_, site, 0, MotionOf(mb.vectors[0]), precision_, samples);
    Predict<16>(backward_, site, 0, MotionOf(mb.backwardVector), precision_, BackwardSamples());
    Blend(samples, kEqualWeights);
  } else {
    Predict<16>(mb.type == kMbBackward ? backward_ : forward_, site, 0, MotionOf(mb.vectors[0]), oneWayLumaPrecision_,
                samples);
  }
}

template <int kSize>
QUOBRIN_ALWAYS_INLINE void InterPredictor::PredictDirectBlock(const MbSite& site, int quadrant, MotionVector coLocated,
                                                              const MbSamples& samples) {
  const auto scale = [&](int component) { return (component * backwardShare_ + kBlendOne / 2) >> kBlendBits; };
  const auto forwardPart = [&](Vector whole) { return Vector{scale(whole.x), scale(whole.y)}; };
  // Forward minus backward is the whole vector however scale rounds: halfway between the
  // references, 7 splits into 4 and -3.
  const auto backwardPart = [&](Vector whole) { return Vector{scale(whole.x) - whole.x, scale(whole.y) - whole.y}; };
  const auto [luma, chroma] = MotionOf(coLocated);
  // Chroma is scaled from its own half of the whole vector: halfway, 6 gives 3 for luma, while
  // chroma's 3 gives 2 and not 3 / 2 = 1.
  Predict<kSize>(forward_, site, quadrant, {forwardPart(luma), forwardPart(chroma)}, precision_, samples);
  Predict<kSize>(backward_, site, quadrant, {backwardPart(luma), backwardPart(chroma)}, precision_, BackwardSamples());
}

void InterPredictor::PredictDirect(const MbSite& site, const MbSamples& samples, const MbInfo& coLocated) {
  // Returns before the blend, so only the forward reference counts here.
  if (coLocated.type == kMbSkip) return CopyForward(site, samples);
  if (IsPartitioned(coLocated.type)) {
    for (int i = 0; i < 4; ++i) PredictDirectBlock<8>(site, i, coLocated.vectors[i], samples);
  } else {
    PredictDirectBlock<16>(site, 0, coLocated.vectors[0], samples);
  }
  Blend(samples, directWeights_);
}

QUOBRIN_ALWAYS_INLINE MbSamples InterPredictor::BackwardSamples() {
  // Cb and Cr lie side by side in rows of 16 bytes, so 256 + 8 * 16 = 384 bytes hold all three
  // planes.
  uint8_t* const chroma = backwardPrediction_ + kMbSize * kMbSize;
  return {backwardPrediction_, chroma, chroma + kMbSize / 2, kMbSize, kMbSize};
}

void InterPredictor::Blend(const MbSamples& samples, BlendWeights weights) {
  const MbSamples backward = BackwardSamples();
  kernels_.blendLuma(samples.luma, samples.lumaStride, backward.luma, backward.lumaStride, weights);
  kernels_.blendChroma(samples.cb, samples.chromaStride, backward.cb, backward.chromaStride, weights);
  kernels_.blendChroma(samples.cr, samples.chromaStride, backward.cr, backward.chromaStride, weights);
}

}  // namespace quobrin::rv89
