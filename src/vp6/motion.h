// The type and the vectors with which a macroblock of an inter frame begins.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <vector>

#include "vp6/models.h"
#include "vp6/range_decoder.h"

namespace quobrin::vp6 {

enum Reference : int8_t { kNoReference = -1, kIntra, kPrevious, kGolden, kReferenceCount };

// In quarters of a luma sample, which are eighths of a chroma sample.
struct alignas(4) MotionVector {
  bool operator==(MotionVector other) const { return std::bit_cast<uint32_t>(*this) == std::bit_cast<uint32_t>(other); }
  bool IsZero() const { return *this == MotionVector(); }

  int16_t x = 0;
  int16_t y = 0;
};

struct MacroblockMotion {
  Reference reference = kIntra;
  bool fourVectors = false;
  std::array<MotionVector, 4> luma{};
  MotionVector chroma;
};

enum class Vp6MbType : uint8_t {
  kStill,
  kIntra,
  kDelta,
  kNearest,
  kNear,
  kGoldenStill,
  kGoldenDelta,
  kFourVectors,
  kGoldenNearest,
  kGoldenNear,
};

// Reads the macroblocks of a frame in raster order, and remembers the vectors that their neighbours can inherit.
class MotionDecoder {
 public:
  void Resize(int mbColumns, int mbRows);
  void BeginFrame() { precedingType_ = Vp6MbType::kStill; }

  MacroblockMotion DecodeModesAndMvs(Vp6RangeDecoder& coder, const Vp6Models& models, int column, int row);

 private:
  // Candidates lie up to two macroblocks to either side and above.
  static constexpr int kBorder = 2;
  static constexpr int kCandidateCount = 12;

  // What a macroblock offers for each reference: its vector if it used that one, else zero, which is no candidate.
  struct Vp6MbInfo {
    MotionVector vectors[kReferenceCount - kPrevious];
  };

  // The first two different vectors among the neighbours; zero where there are fewer.
  struct Candidates {
    MotionVector nearest;
    MotionVector near;
    MotionVector deltaBase;  // The nearest, if it is that of the macroblock above or to the left.
  };

  Candidates FindMvCandidates(const Vp6MbInfo* here, Reference reference) const;
  static MotionVector ReadVector(Vp6RangeDecoder& coder, const Vp6Models& models, Vp6MbType type,
                                 const Candidates& candidates);
  static void DecodeFourMv(Vp6RangeDecoder& coder, const Vp6Models& models, const Candidates& candidates,
                           MacroblockMotion& motion);

  std::vector<Vp6MbInfo> infos_;
  int stride_ = 0;
  std::array<int, kCandidateCount> candidateOffsets_{};
  Vp6MbType precedingType_ = Vp6MbType::kStill;
};

}  // namespace quobrin::vp6
