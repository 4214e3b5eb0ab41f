/*
 * Checks the CABAC engine against a bit-by-bit encoder kept here. Random or hand-picked bins go
 * through the encoder into a bit writer, the engine is built over the resulting bytes, and it must
 * give the same bins back in the same order. Encoder and engine each adapt their own copy of the
 * contexts, so the two copies must start out equal. Bins decoded with a deferred refill need a
 * RefillDeferred call before more than kDeferredBins of them have gone by.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "h264/slice/cabac_engine.h"
#include "support/bit_writer.h"

namespace quobrin::test {
namespace {

using namespace h264;

// The arithmetic encoder of H.264 clause 9.3.4.2, bit by bit as the standard writes it.
class CabacEncoder {
 public:
  struct Context {
    int state;
    int mps;
  };

  // The lower part of the range stands for the more probable symbol, so the other one adds the
  // shrunken range to low_. Between bins range_ lies from 256 to 510, and its bits 6 and 7 pick
  // one of four columns: 510 >> 6 is 7, and 7 & 3 is column 3.
  void EncodeDecision(Context& context, int bin) {
    const int lps = kRangeTabLps[context.state][range_ >> 6 & 3];
    range_ -= lps;
    if (bin != context.mps) {
      low_ += range_;
      range_ = lps;
      // This has to look at the state from before the transition: only a miss in state 0 swaps
      // which symbol counts as the probable one.
      if (context.state == 0) context.mps = 1 - context.mps;
      context.state = kTransIdxLps[context.state];
    } else {
      context.state = kTransIdxMps[context.state];
    }
    Renormalise();
  }

  // Doubling low_ while range_ stays put does the work of halving the range, so no renormalising
  // follows. The limits are twice those in Renormalise because low_ is already doubled when it is
  // compared.
  void EncodeBypass(int bin) {
    low_ = 2 * low_ + (bin ? range_ : 0);
    if (low_ >= 1024) {
      PutBit(1);
      low_ -= 1024;
    } else if (low_ < 512) {
      PutBit(0);
    } else {
      low_ -= 512;
      ++outstanding_;
    }
  }

  // A bin of 1 ends the arithmetic code, as before PCM samples or at the end of a slice.
  void EncodeTerminate(int bin) {
    range_ -= 2;
    if (!bin) return Renormalise();
    low_ += range_;
    // A range of 2 takes seven doublings to reach 256. The top three bits of low_ are then written
    // out directly, the last of them forced to 1.
    range_ = 2;
    Renormalise();
    PutBit(low_ >> 9 & 1);
    bits_.Put((low_ >> 7 & 3) | 1, 2);
  }

  BitWriter& bits() { return bits_; }

 private:
  // While low_ lies from 256 to 511, the next bit still depends on a carry from later bins, so it
  // is counted in outstanding_ instead of written.
  void Renormalise() {
    while (range_ < 256) {
      if (low_ < 256) {
        PutBit(0);
      } else if (low_ >= 512) {
        low_ -= 512;
        PutBit(1);
      } else {
        low_ -= 256;
        ++outstanding_;
      }
      range_ *= 2;
      low_ *= 2;
    }
  }

  // The very first bit carries no information and is dropped. Outstanding bits are the opposite of
  // the bit that settles them: a 1 with two outstanding is written as 1, 0, 0.
  void PutBit(int bit) {
    if (!first_) bits_.Put(bit, 1);
    first_ = false;
    for (; outstanding_ > 0; --outstanding_) bits_.Put(1 - bit, 1);
  }

  BitWriter bits_;
  int low_ = 0;
  int range_ = 510;
  int outstanding_ = 0;
  bool first_ = true;
};

enum class BinKind { kDecision, kDeferredDecision, kBypass, kDeferredBypass, kTerminate };

// The context matters for the two decision kinds alone; the other kinds store 0 there.
struct Bin {
  BinKind kind;
  int context;
  int value;
};

// Contexts whose chance of a 1 runs from none to certain, and runs of bins whose refill is deferred, cross many
// refills.
std::vector<Bin> RandomBins(std::mt19937& random, int count, int contextCount) {
  std::vector<Bin> bins;
  std::uniform_int_distribution<int> kind(0, 9);
  std::uniform_int_distribution<int> contexts(0, contextCount - 1);
  std::uniform_int_distribution<int> run(1, CabacEngine::kDeferredBins);
  std::uniform_real_distribution<double> chance(0, 1);
  // The chance of a 1 goes from 0 for the first context to 1 for the last.
  const auto bin = [&](int context) { return chance(random) * (contextCount - 1) < context; };
  // A deferred run is added whole, so the list can end up to kDeferredBins - 1 bins past count.
  while (static_cast<int>(bins.size()) < count) {
    const int choice = kind(random);
    if (choice == 0) {
      bins.push_back({BinKind::kTerminate, 0, 0});
    } else if (choice <= 2) {
      bins.push_back({choice == 1 ? BinKind::kBypass : BinKind::kDeferredBypass, 0, chance(random) < 0.5});
    } else if (choice <= 5) {
      const int context = contexts(random);
      bins.push_back({BinKind::kDecision, context, bin(context)});
    } else {
      for (int i = run(random); i > 0; --i) {
        const int context = contexts(random);
        bins.push_back({BinKind::kDeferredDecision, context, bin(context)});
      }
    }
  }
  return bins;
}

TEST(H264CabacEngine, DecodesWhatTheStandardsEncoderWrote) {
  constexpr int kContextCount = 12;
  std::mt19937 random(7);
  for (int trial = 0; trial < 20; ++trial) {
    const std::vector<Bin> bins = RandomBins(random, 5000, kContextCount);
    std::vector<CabacEncoder::Context> encoding(kContextCount);
    std::vector<CabacContext> decoding(kContextCount);
    for (int i = 0; i < kContextCount; ++i) {
      // States run from 0 to 62, as 63 is set aside for terminating bins. The engine packs both
      // fields into one number: state 10 with a probable symbol of 1 becomes 21.
      encoding[i] = {static_cast<int>(random() % 63), static_cast<int>(random() % 2)};
      decoding[i] = static_cast<CabacContext>(2 * encoding[i].state + encoding[i].mps);
    }

    CabacEncoder encoder;
    encoder.bits().Put(0xA5, 8);  // The engine starts at a byte's position in its data.
    for (const Bin& bin : bins) {
      switch (bin.kind) {
        case BinKind::kDecision:
        case BinKind::kDeferredDecision:
          encoder.EncodeDecision(encoding[bin.context], bin.value);
          break;
        case BinKind::kBypass:
        case BinKind::kDeferredBypass:
          encoder.EncodeBypass(bin.value);
          break;
        case BinKind::kTerminate:
          encoder.EncodeTerminate(0);
          break;
      }
    }
    encoder.EncodeTerminate(1);
    // The bit position is rounded up to the first byte after the code. The engine must report that
    // byte at the end, however far it has read ahead into the samples.
    const size_t end = (encoder.bits().position() + 7) / 8;
    encoder.bits().AlignWith(false).Put(0xFFFF, 16);  // Samples after the code, as I_PCM has them.

    constexpr auto kDeferred = CabacEngine::Refill::kDeferred;
    const Bytes& data = encoder.bits().bytes();
    CabacEngine engine(data, 1);
    int deferred = 0;
    for (size_t i = 0; i < bins.size(); ++i) {
      const Bin& bin = bins[i];
      // Deferred runs can follow one another, so the count goes on across them. Any bin of another
      // kind sets it back to 0.
      if (deferred == CabacEngine::kDeferredBins) {
        engine.RefillDeferred();
        deferred = 0;
      }
      int value = 0;
      switch (bin.kind) {
        case BinKind::kDecision:
          value = engine.DecodeDecision(decoding[bin.context]);
          break;
        case BinKind::kDeferredDecision:
          value = engine.DecodeDecision<kDeferred>(decoding[bin.context]);
          break;
        case BinKind::kBypass:
          value = engine.DecodeBypass();
          break;
        case BinKind::kDeferredBypass:
          value = engine.DecodeBypass<kDeferred>();
          break;
        case BinKind::kTerminate:
          value = engine.DecodeTerminate();
          break;
      }
      const bool defers = bin.kind == BinKind::kDeferredDecision || bin.kind == BinKind::kDeferredBypass;
      deferred = defers ? deferred + 1 : 0;
      ASSERT_EQ(value, bin.value) << "trial " << trial << ", bin " << i;
    }
    // The last bins may have been deferred ones, so the bits are topped up before the terminating
    // bin is read.
    engine.RefillDeferred();
    EXPECT_TRUE(engine.DecodeTerminate());
    EXPECT_EQ(engine.BytePosition(), end);
    for (int i = 0; i < kContextCount; ++i) {
      EXPECT_EQ(decoding[i], 2 * encoding[i].state + encoding[i].mps) << "context " << i;
    }
  }
}

// Runs of bins that are the less likely symbol of the most certain state take the most bits there are. The bypass
// bins after them show whether the bits ahead ran out meanwhile.
TEST(H264CabacEngine, RefillsInTimeForTheLongestBins) {
  constexpr int kRuns = 1000;
  constexpr int kBypassBins = 4;
  std::mt19937 random(3);
  std::vector<int> bypass(kRuns * kBypassBins);
  for (int& bin : bypass) bin = static_cast<int>(random() % 2);
  CabacEncoder encoder;
  for (int run = 0; run < kRuns; ++run) {
    for (int i = 0; i < CabacEngine::kDeferredBins; ++i) {
      // A fresh context for each bin keeps the state at 62; the transition after a miss would move
      // it to a less certain state, which costs fewer bits.
      CabacEncoder::Context context = {62, 0};
      encoder.EncodeDecision(context, 1);
    }
    for (int i = 0; i < kBypassBins; ++i) encoder.EncodeBypass(bypass[run * kBypassBins + i]);
  }
  encoder.EncodeTerminate(1);
  CabacEngine engine(encoder.bits().bytes(), 0);
  for (int run = 0; run < kRuns; ++run) {
    for (int i = 0; i < CabacEngine::kDeferredBins; ++i) {
      // State 62 with a probable symbol of 0, packed as the engine keeps it, so that a 1 is the
      // unlikely symbol.
      CabacContext context = 2 * 62;
      ASSERT_EQ(engine.DecodeDecision<CabacEngine::Refill::kDeferred>(context), 1) << "run " << run;
    }
    engine.RefillDeferred();
    for (int i = 0; i < kBypassBins; ++i) {
      ASSERT_EQ(engine.DecodeBypass(), bypass[run * kBypassBins + i]) << "run " << run;
    }
  }
  EXPECT_TRUE(engine.DecodeTerminate());
}

// A sign is a bypass bin applied to a magnitude.
TEST(H264CabacEngine, SignsFollowTheirBins) {
  CabacEncoder encoder;
  const int signs[] = {1, 0, 0, 1, 1, 1, 0, 1, 0, 0, 0, 1};
  for (const int sign : signs) encoder.EncodeBypass(sign);
  encoder.EncodeTerminate(1);
  CabacEngine engine(encoder.bits().bytes(), 0);
  for (const int sign : signs) EXPECT_EQ(engine.DecodeSign(7), sign ? -7 : 7);
  EXPECT_TRUE(engine.DecodeTerminate());
}

}  // namespace
}  // namespace quobrin::test
