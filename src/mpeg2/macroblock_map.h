// Which macroblocks of a frame have been decoded, and the concealment of the others.
#pragma once

#include <cstdint>

#include "common/memory.h"
#include "mpeg2/picture.h"

namespace quobrin::mpeg2 {

// A byte per macroblock, so that workers can mark theirs without a lock. The rows of two fields are interleaved.
class MacroblockMap {
 public:
  static constexpr uint8_t kDecoded = 1;

  void Mpeg2ResetMbStatus(const Geometry& geometry);

  uint8_t* Row(int row) { return status_.data() + row * columns_; }
  // For a bottom field that is never shown.
  void MarkBottomField();

  // Copies what is missing from the same place in `newest`, if that has the same size, or makes it grey.
  void Mpeg2ConcealPicture(const Mpeg2Picture& picture, const Mpeg2Picture* newest);

 private:
  AlignedBuffer<uint8_t> status_;
  int columns_ = 0;
  int rows_ = 0;
};

}  // namespace quobrin::mpeg2
