// Kernels work on the two chroma planes at once, which fills their vectors.
#pragma once

#include <cstddef>

namespace quobrin::h264 {

template <typename Sample>
struct ChromaBlock {
  ChromaBlock Offset(int x, int y) const { return {cb + y * stride + x, stride, toCr}; }
  Sample* cr() const { return cb + toCr; }

  Sample* cb;
  ptrdiff_t stride;
  ptrdiff_t toCr;
};

}  // namespace quobrin::h264
