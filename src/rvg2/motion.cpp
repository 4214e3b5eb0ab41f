/*
 * Decodes unrestricted vector differences and derives the vectors that the stream does not carry.
 * ChromaVector averages four luma vectors into one. DirectScaler fixes its ratios when built;
 * Derive then scales a macroblock's P vectors both ways and adds the correction kept in bForward.
 */
#include "rvg2/motion.h"

namespace quobrin::rvg2 {
namespace {

constexpr int kRatioOne = 256;

bool ReadUnrestrictedComponent(BitReader& bits, int16_t& component) {
  const int value = ReadUnlimitedMvd(bits, PictureSize::kMaxWidth);
  component = SaturateToInt16(value);
  return value != kInvalidCode;
}

// Keeps a macroblock at `index` of `count` within its own size of the picture.
int16_t ClampToBorder(int component, int index, int count) {
  // For column 0 of 11 the range is -32 to 352 half samples, from one macroblock left of the
  // picture to just beyond its right edge.
  constexpr int kHalfSamples = 2 * kMacroblockSize;
  return static_cast<int16_t>(std::clamp(component, -(index + 1) * kHalfSamples, (count - index) * kHalfSamples));
}

}  // namespace

bool ReadUnrestrictedMvd(BitReader& bits, Vector& difference) {
  if (!ReadUnrestrictedComponent(bits, difference.x) || !ReadUnrestrictedComponent(bits, difference.y)) return false;
  // These two codes are six zeros, after which a one prevents a false start code.
  return difference != Vector{1, 1} || bits.ReadFlag();
}

Vector ChromaVector(const Rvg2MacroblockVectors& luma) {
  const auto scale = [](int sum) {
    // Indexed by sixteenths of a chroma sample: a sum of 20 gives 2 + 1 = 3 half samples, and -3
    // gives -2 + 1 = -1, the mirror of 3.
    constexpr uint8_t kHalfSamples[16] = {0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2};
    return static_cast<int16_t>((sum >> 4) * 2 + kHalfSamples[sum & 15]);
  };
  return {scale(luma[0].x + luma[1].x + luma[2].x + luma[3].x), scale(luma[0].y + luma[1].y + luma[2].y + luma[3].y)};
}

// For trb 1 and trd 3 the forward ratio is 1/3 if exact, else 85/256, so a component of 9 scales
// to 3 or to 2.
DirectScaler::DirectScaler(int trb, int trd, bool exact, VectorRange range, PictureSize size)
    : forwardNumerator_(exact ? trb : trb * kRatioOne / trd),
      backwardNumerator_(exact ? trb - trd : (trb - trd) * kRatioOne / trd),
      denominator_(exact ? trd : kRatioOne),
      range_(range),
      size_(size) {}

Vector DirectScaler::Scale(Vector vector, int numerator) const {
  return Vector::Saturated(vector.x * numerator / denominator_, vector.y * numerator / denominator_);
}

DirectScaler::Vectors DirectScaler::Derive(const Macroblock& macroblock, int column, int row) const {
  const Vector correction = macroblock.bForward;
  Vectors derived;
  for (int block = 0; block < kLumaBlocks; ++block) {
    const Vector whole = macroblock.vectors[block];
    const Vector forward = AddDifference(Scale(whole, forwardNumerator_), correction, range_);
    const Vector scaled = Scale(whole, backwardNumerator_);
    // Only a corrected component takes forward minus whole. Truncation makes the two ways differ:
    // at an exact 1/3, a component of 10 gives 3 forward and -6 backward, not 3 - 10 = -7.
    const Vector backward = {ClampToBorder(correction.x != 0 ? forward.x - whole.x : scaled.x, column, size_.Columns()),
                             ClampToBorder(correction.y != 0 ? forward.y - whole.y : scaled.y, row, size_.Rows())};
    if (macroblock.p.mode != Mode::kForward4v) {
      derived.forward.fill(forward);
      derived.backward.fill(backward);
      break;
    }
    derived.forward[block] = forward;
    derived.backward[block] = backward;
  }
  return derived;
}

}  // namespace quobrin::rvg2
