// Motion vectors: their codes, their prediction, and those derived for chroma and for direct mode.
#pragma once

#include <algorithm>

#include "common/h263_syntax.h"
#include "rvg2/macroblock.h"
#include "rvg2/open_params.h"

namespace quobrin::rvg2 {

// H.263 table 14.
QUOBRIN_ALWAYS_INLINE bool ReadMvd(BitReader& bits, Vector& difference) {
  constexpr Vlc kMvd = kVlcFor<kMvdCodes, 9>;
  const int x = kMvd.Read(bits);
  const int y = kMvd.Read(bits);
  difference = {static_cast<int16_t>(x), static_cast<int16_t>(y)};
  return x >= -32 && x <= 31 && y >= -32 && y <= 31;
}

// H.263 table D.3.
bool ReadUnrestrictedMvd(BitReader& bits, Vector& difference);

constexpr VectorRange VectorRangeOf(const CodingOptions& options, bool plusType) {
  if (!options.unrestrictedVectors) return VectorRange::kBaseline;
  return plusType ? VectorRange::kUnlimited : VectorRange::kExtended;
}

inline Vector AddDifference(Vector predictor, Vector difference, VectorRange range) {
  return Vector::Saturated(AddMvd(predictor.x, difference.x, range), AddMvd(predictor.y, difference.y, range));
}

// The macroblocks whose vectors predict the current one's. Null where there is none in the slice.
struct Neighbours {
  const Macroblock* left;
  const Macroblock* above;
  const Macroblock* aboveRight;
};

inline Vector MedianVector(Vector a, Vector b, Vector c) {
  return {static_cast<int16_t>(Median(a.x, b.x, c.x)), static_cast<int16_t>(Median(a.y, b.y, c.y))};
}

// H.263 figure F.2. Block 0 also stands for a macroblock with one vector. `own` holds the earlier blocks' vectors.
inline Vector PredictBlockVector(const Neighbours& near, const Rvg2MacroblockVectors& own, int block) {
  const Vector left = block % 2 == 1 ? own[block - 1] : near.left ? near.left->vectors[block + 1] : Vector();
  if (block >= 2) return MedianVector(left, own[0], own[1]);
  if (!near.above) return left;
  return MedianVector(left, near.above->vectors[block + 2], near.aboveRight ? near.aboveRight->vectors[2] : Vector());
}

// In a B picture each direction is predicted from the neighbours' vectors of that direction.
inline Vector PredictBVector(const Neighbours& near, Vector Macroblock::*direction) {
  const auto of = [direction](const Macroblock* neighbour) { return neighbour ? neighbour->*direction : Vector(); };
  return near.above ? MedianVector(of(near.left), of(near.above), of(near.aboveRight)) : of(near.left);
}

// Quarter positions move to the half position between them.
inline Vector ChromaVector(Vector luma) {
  const auto halve = [](int component) { return static_cast<int16_t>(component >> 1 | (component & 1)); };
  return {halve(luma.x), halve(luma.y)};
}

// H.263 table F.1. For four equal vectors it agrees with the above.
Vector ChromaVector(const Rvg2MacroblockVectors& luma);

// Derives the vectors of direct mode from those of the P part, by the B picture's place between its references.
class DirectScaler {
 public:
  struct Vectors {
    Rvg2MacroblockVectors forward;
    Rvg2MacroblockVectors backward;
  };

  // 0 <= trb <= trd, and trd is not 0. H.263 divides exactly, where RealVideo G2 goes through ratios of 8 bits.
  DirectScaler(int trb, int trd, bool exact, VectorRange range, PictureSize size);

  Vectors Derive(const Macroblock& macroblock, int column, int row) const;

 private:
  Vector Scale(Vector vector, int numerator) const;

  int forwardNumerator_;
  int backwardNumerator_;
  int denominator_;
  VectorRange range_;
  PictureSize size_;
};

}  // namespace quobrin::rvg2
