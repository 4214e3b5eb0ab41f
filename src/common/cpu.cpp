#include "common/cpu.h"

namespace quobrin {

// Highway can tell this too, but only from its shared library, which spends milliseconds calibrating a timer when it
// is loaded. These are the features that its SSE4 and AVX2 targets are compiled for.
SimdLevel BestSimdLevel() {
#if defined(__x86_64__)
  __builtin_cpu_init();
  if (!__builtin_cpu_supports("sse4.2")) return SimdLevel::kNone;
  const bool hasAvx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
                       __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("fma");
  return hasAvx2 ? SimdLevel::k256Bit : SimdLevel::k128Bit;
#elif defined(__ARM_NEON)
  return SimdLevel::k128Bit;
#else
  return SimdLevel::kNone;
#endif
}

}  // namespace quobrin
