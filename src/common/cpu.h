// Which vector instructions this processor has. Each table of kernels is made for one SimdLevel.
#pragma once

namespace quobrin {

// A processor that has one level has those before it too.
enum class SimdLevel {
  kNone,    // The plain kernels.
  k128Bit,  // SSE4 or NEON.
  k256Bit,  // AVX2.
};

SimdLevel BestSimdLevel();

// The process-wide table of the best kernels. `Kernels` is constructed from a SimdLevel.
template <typename Kernels>
const Kernels& BestKernels() {
  static const Kernels kernels(BestSimdLevel());
  return kernels;
}

}  // namespace quobrin
