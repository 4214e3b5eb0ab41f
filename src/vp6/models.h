// The adaptive probabilities of VP6. Key frames reset them, and every frame opens with updates to them.
#pragma once

#include <cstdint>

#include "vp6/headers.h"
#include "vp6/range_decoder.h"

namespace quobrin::vp6 {

inline constexpr int kMbTypeCount = 10;
inline constexpr int kMbTypeContexts = 3;
inline constexpr int kTokenNodes = 11;

struct MbTypeModel {
  uint8_t sameType;  // As the preceding macroblock.
  uint8_t tree[9];
};

// For one component of a vector difference.
struct VectorModel {
  uint8_t sign;
  uint8_t form;
  uint8_t shortTree[7];
  uint8_t longBits[8];
};

using TokenModel = uint8_t[kTokenNodes];

// For luma or for chroma.
struct PlaneModel {
  TokenModel dc;
  TokenModel dcInContext[3];  // Derived from `dc`, by how many of the two neighbours have a coded DC.
  TokenModel ac[3][6];        // By the preceding token (0, 1, larger) and the coefficient's group.
};

struct Vp6Models {
  // Reads the updates at the start of a frame.
  void Update(const FrameHeader& header, Vp6RangeDecoder& coder);

  MbTypeModel mbTypes[kMbTypeContexts][kMbTypeCount];  // By the preceding type.
  VectorModel vectors[2];
  PlaneModel planes[2];
  uint8_t zeroRuns[2][14];  // For runs that start before and from the sixth coefficient.
  uint8_t scan[64];         // Where each coded coefficient goes in a TransposedBlock.

 private:
  void Reset(bool interlaced);
  void ParseMbTypeModels(Vp6RangeDecoder& coder);
  void ParseVectorModels(Vp6RangeDecoder& coder);
  void ParseCoeffModels(Vp6RangeDecoder& coder, bool keyFrame);
  void BuildScanOrder();

  uint8_t mbTypeStats_[kMbTypeContexts][kMbTypeCount][2];
  uint8_t reorder_[64];
};

}  // namespace quobrin::vp6
