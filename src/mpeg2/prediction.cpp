#include "mpeg2/prediction.h"

namespace quobrin::mpeg2 {
namespace {

// How the lines of a macroblock are divided among its vectors, and what they are taken from.
enum class Shape {
  kFrame,          // All from a frame.
  kFieldsOfFrame,  // The even and the odd lines, each from a field.
  kField,          // All from a field.
  kHalvesOfField,  // The upper and the lower half, each from a field.
};

template <Shape kShape>
class Predictor {
 public:
  Predictor(const PictureJob& job, const Motion& motion, const MbPosition& position)
      : job_(job), motion_(motion), position_(position) {}

  // The second of two predictions is averaged into the first. False, and nothing predicted, if a vector leaves its
  // reference.
  QUOBRIN_ALWAYS_INLINE bool Predict(const Reference& first, const Reference& second) const {
    const bool useFirst = (motion_.directions & kMbForward) != 0;
    const bool useSecond = (motion_.directions & kMbBackward) != 0;
    if ((useFirst && !Reaches(first, kForward)) || (useSecond && !Reaches(second, kBackward))) return false;
    if (useFirst) PredictFrom(first, kForward, Blend::kPut);
    if (useSecond) PredictFrom(second, kBackward, useFirst ? Blend::kAverage : Blend::kPut);
    return true;
  }

 private:
  static constexpr bool kSplit = kShape == Shape::kFieldsOfFrame || kShape == Shape::kHalvesOfField;
  static constexpr int kHeight = kSplit ? kMbSize / 2 : kMbSize;
  static constexpr int kLineStep = kShape == Shape::kFrame ? 1 : 2;  // In the reference's frame.

  struct Part {
    const ReferenceField& source;
    Vector vector;
    int y;  // The first line that a zero vector would read.
  };

  int PartCount() const { return kSplit && !job_.topFieldOnly ? 2 : 1; }

  // In the unit of vectors, which is the same at any width.
  int X() const { return 2 * kMbSize * position_.column; }

  QUOBRIN_ALWAYS_INLINE Part PartOf(const Reference& reference, Direction direction, int index) const {
    const ReferenceField& source = reference[kShape == Shape::kFrame ? 0 : motion_.fieldSelect[direction][index]];
    const Vector vector = motion_.vectors[direction][index];
    const int y = kMbSize * position_.row;
    if constexpr (kShape == Shape::kFieldsOfFrame) return {source, {vector.x, vector.y >> 1}, y / 2};
    return {source, vector, y + index * kHeight};
  }

  QUOBRIN_ALWAYS_INLINE bool Reaches(const Reference& reference, Direction direction) const {
    for (int index = 0; index < PartCount(); ++index) {
      const Part part = PartOf(reference, direction, index);
      const int x = X() + part.vector.x;
      const int y = part.y + (part.vector.y >> 1);
      const int maxY = part.source.height + 1 - kHeight * kLineStep;
      if ((x | y | (part.source.maxX - x) | (maxY - y * kLineStep)) < 0) return false;
    }
    return true;
  }

  QUOBRIN_ALWAYS_INLINE void PredictFrom(const Reference& reference, Direction direction, Blend blend) const {
    for (int index = 0; index < PartCount(); ++index) {
      const Part part = PartOf(reference, direction, index);
      PredictPlanes<kY, kY>(job_.interpolation->luma, part, index, blend);
      PredictPlanes<kCb, kCr>(job_.interpolation->chroma, part, index, blend);
    }
  }

  template <Component kFirst, Component kLast>
  QUOBRIN_ALWAYS_INLINE void PredictPlanes(const PhaseKernels& kernels, const Part& part, int index,
                                           Blend blend) const {
    constexpr int kShift = kFirst == kY ? 0 : 1;
    // Chroma vectors are halved toward zero.
    const Vector vector = {part.vector.x / (1 << kShift), part.vector.y / (1 << kShift)};
    const int x = ((X() >> kShift) + vector.x) >> (1 + job_.halfWidth);
    const int y = (part.y >> kShift) + (vector.y >> 1);

    const ptrdiff_t srcStride = (part.source.stride >> kShift) * kLineStep;
    const ptrdiff_t lineStride = job_.stride >> kShift;
    const ptrdiff_t dstOffset = index * lineStride * (kShape == Shape::kHalvesOfField ? kHeight >> kShift : 1);
    const ptrdiff_t dstStride = kShape == Shape::kFieldsOfFrame ? 2 * lineStride : lineStride;
    const int thinning = kShape == Shape::kFrame && job_.topFieldOnly;

    const auto kernel = kernels[static_cast<int>(blend)][PhaseOf(vector.x, vector.y)];
    for (int component = kFirst; component <= kLast; ++component) {
      kernel(position_.samples[component] + dstOffset, dstStride << thinning,
             part.source.planes[component] + y * srcStride + x, srcStride << thinning, kHeight >> kShift >> thinning,
             0);
    }
  }

  const PictureJob& job_;
  const Motion& motion_;
  const MbPosition& position_;
};

// The vector into the field of the other parity, which lies `distance` fields away where the coded one spans two.
Vector OppositeParityVector(Vector coded, Vector delta, int distance, int parity) {
  const auto scale = [&](int component) { return (component * distance + (component > 0)) >> 1; };
  return {scale(coded.x) + delta.x, scale(coded.y) + delta.y + (parity == 0 ? -1 : 1)};
}

// Dual prime averages both fields of the forward reference, just as two directions are averaged.
bool PredictDualPrime(const PictureJob& job, const Motion& coded, const MbPosition& position) {
  const Reference& reference = job.references[kForward];
  const Vector vector = coded.vectors[kForward][0];
  Motion motion = {.directions = kMbForward | kMbBackward};
  const auto setPart = [&](int index, int parity, Vector opposite) {
    motion.vectors[0][index] = vector;
    motion.fieldSelect[0][index] = parity;
    motion.vectors[1][index] = opposite;
    motion.fieldSelect[1][index] = 1 - parity;
  };

  if (job.isField()) {
    setPart(0, job.parity(), OppositeParityVector(vector, coded.dualPrimeDelta, 1, job.parity()));
    return Predictor<Shape::kField>(job, motion, position).Predict(reference, reference);
  }
  for (const int parity : {0, 1}) {
    const int distance = job.coding.topFieldFirst == (parity == 0) ? 1 : 3;
    const Vector opposite = OppositeParityVector({vector.x, vector.y >> 1}, coded.dualPrimeDelta, distance, parity);
    setPart(parity, parity, {opposite.x, 2 * opposite.y});
  }
  return Predictor<Shape::kFieldsOfFrame>(job, motion, position).Predict(reference, reference);
}

// Out of line, so that each shape saves only the registers that it needs.
template <Shape kShape>
[[gnu::noinline]] bool PredictShape(const PictureJob& job, const Motion& motion, const MbPosition& position) {
  return Predictor<kShape>(job, motion, position).Predict(job.references[kForward], job.references[kBackward]);
}

}  // namespace

bool PredictMacroblock(const PictureJob& job, const Motion& motion, const MbPosition& position) {
  if (motion.type == MotionType::kFrame) {
    return (job.isField() ? PredictShape<Shape::kHalvesOfField> : PredictShape<Shape::kFrame>)(job, motion, position);
  }
  if (motion.type == MotionType::kField) {
    return (job.isField() ? PredictShape<Shape::kField> : PredictShape<Shape::kFieldsOfFrame>)(job, motion, position);
  }
  // The reserved type, and dual prime in other directions than forward, predict nothing.
  return motion.type == MotionType::kDualPrime && motion.directions == kMbForward &&
         PredictDualPrime(job, motion, position);
}

}  // namespace quobrin::mpeg2
