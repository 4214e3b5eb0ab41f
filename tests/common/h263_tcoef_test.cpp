#include "common/h263_tcoef.h"

#include <gtest/gtest.h>

namespace quobrin::test {
namespace {

// H.263 6.2.1, and annex I's levels without the rounding offset.
TEST(TabledDequantiser, LooksUpWhatTheFormulaGives) {
  // The forbidden quantiser 0 included, which a damaged header can give.
  for (int quant = 0; quant <= kMaxQuant; ++quant) {
    const auto ordinary = TabledDequantiser::Ordinary(quant);
    const auto advancedIntra = TabledDequantiser::AdvancedIntra(quant);
    for (int level = 1; level <= kMaxCodedLevel; ++level) {
      for (const bool negative : {false, true}) {
        const int sign = negative ? -1 : 1;
        ASSERT_EQ(ordinary.OfSignedLevel(2 * level + negative), sign * (quant * (2 * level + 1) - (quant % 2 == 0)));
        ASSERT_EQ(advancedIntra.OfSignedLevel(2 * level + negative), sign * 2 * quant * level);
      }
    }
    // Escaped levels, which are worked out.
    for (const int level : {-2048, -40, -1, 1, 127, 2047}) {
      const int sign = level < 0 ? -1 : 1;
      ASSERT_EQ(ordinary.OfLevel(level), sign * (quant * (2 * sign * level + 1) - (quant % 2 == 0)));
      ASSERT_EQ(advancedIntra.OfLevel(level), 2 * quant * level);
    }
  }
  EXPECT_GE(kMaxCodedLevel, 12);
}

}  // namespace
}  // namespace quobrin::test
