// What Open settles for a whole stream.
#pragma once

#include <optional>
#include <vector>

#include "common/arithmetic.h"
#include "quobrin/realvideo.h"

namespace quobrin::rvg2 {

inline constexpr int kMacroblockSize = 16;
inline constexpr int kBlockSize = 8;

struct PictureSize {
  static constexpr int kMin = 32;
  static constexpr int kMaxWidth = 2048;
  static constexpr int kMaxHeight = 1152;

  bool operator==(const PictureSize&) const = default;

  bool IsValid() const {
    return width >= kMin && width <= kMaxWidth && width % 4 == 0 && height >= kMin && height <= kMaxHeight &&
           height % 4 == 0;
  }

  // In macroblocks.
  constexpr int Columns() const { return DivideRoundingUp(width, kMacroblockSize); }
  constexpr int Rows() const { return DivideRoundingUp(height, kMacroblockSize); }
  constexpr int Macroblocks() const { return Columns() * Rows(); }

  int width = 0;
  int height = 0;
};

// The optional modes of H.263, with their annexes. A RealVideo G2 stream fixes them in its container.
struct CodingOptions {
  bool unrestrictedVectors = false;   // D
  bool arithmeticCoding = false;      // E
  bool advancedPrediction = false;    // F
  bool advancedIntra = false;         // I
  bool deblocking = false;            // J
  bool slices = false;                // K
  bool referenceSelection = false;    // N
  bool independentSegments = false;   // R
  bool alternativeInterVlc = false;   // S
  bool modifiedQuantisation = false;  // T
};

enum class Rvg2Format { kH263, kVersion21, kVersion22 };

struct Rvg2OpenParams {
  bool IsG2() const { return format != Rvg2Format::kH263; }

  // Version 2.2 counts milliseconds; the others count pictures at 29.97 Hz.
  int TrBits() const { return format == Rvg2Format::kVersion22 ? 13 : 8; }
  int TrDistance(int from, int to) const { return (to - from) & ((1 << TrBits()) - 1); }
  int Milliseconds(int trDistance) const {
    return format == Rvg2Format::kVersion22 ? trDistance : static_cast<int>(trDistance * 1000.0 / 29.97);
  }

  Rvg2Format format;
  PictureSize size;
  std::vector<PictureSize> sizeTable;  // Empty, or `size` and then the further sizes. These may be invalid.
  CodingOptions options;
  bool reordering;  // The stream announces B pictures.
  int strengthSet;  // Of the deblocking filter.
};

// None for a format, a size or options that the decoder lacks.
std::optional<Rvg2OpenParams> ParseOpenRecord(const Rvg2OpenRecord& record);

}  // namespace quobrin::rvg2
