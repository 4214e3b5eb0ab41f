/*
 * Decodes the CABAC syntax elements of a slice's macroblocks. The constructor sets every context
 * from the slice type and QP and starts the arithmetic decoder at the slice data; each Read method
 * then takes bins in bitstream order, choosing contexts by what the left and top neighbours hold.
 * The calls share `engine_` and `contexts_`, so one element read out of order or with the wrong
 * context spoils all that follow. Hot paths work on a local copy of the engine and write it back
 * at the end. Overlong vector differences and levels set `damaged_` instead of stopping the
 * decoder.
 */
#include "h264/slice/cabac.h"

#include <algorithm>

#include "h264/slice/mb_types.h"

namespace quobrin::h264 {
namespace {

CabacEngine StartEngine(const Partition& partition) {
  const BitReader bits = partition.Reader();
  // The arithmetic code starts on a byte boundary, so a position of 13 bits rounds up to byte 2.
  return CabacEngine(bits.data(), static_cast<size_t>(bits.Position() + 7) / 8);
}

template <typename Condition>
int CountNeighbours(const Neighbours& neighbours, Condition condition) {
  // Gives 0, 1 or 2, which callers add to the first context of an element.
  return condition(*neighbours.left[0]) + condition(*neighbours.top);
}

// The suffix of large levels and vector differences. None that is valid needs more than 16 bits.
QUOBRIN_ALWAYS_INLINE int DecodeExpGolomb(CabacEngine& engine, int order, bool& damaged) {
  constexpr int kMaxOrder = 20;
  int value = 0;
  while (engine.DecodeBypass()) {
    // Each leading 1 skips a range twice as large as the one before. From order 0, the bins 1, 1,
    // 0 skip 1 + 2 values and leave two suffix bits, for 3 to 6.
    value += 1 << order;
    // The limit ends a long run of ones in damaged data, and keeps the shift within an int.
    if (++order > kMaxOrder) {
      damaged = true;
      return 0;
    }
  }
  while (order-- > 0) value += engine.DecodeBypass() << order;
  return value;
}

// Returns the difference, and replaces `left` by its size.
QUOBRIN_ALWAYS_INLINE int16_t DecodeMvdComponent(CabacEngine& engine, CabacContext* contexts, uint8_t& left, int top,
                                                 bool& damaged) {
  constexpr int kPrefixLength = 9;
  constexpr int kLargestSizeThatMatters = 66;  // Above 32 even when halved.
  constexpr auto kDeferred = CabacEngine::Refill::kDeferred;
  // The size is cleared first, so that the early return for a zero difference leaves 0 for the
  // next neighbour.
  const int sum = std::exchange(left, 0) + top;
  // Sums up to 2 take the first context, 3 to 32 the second, and larger ones the third.
  if (!engine.DecodeDecision(contexts[(sum > 2) + (sum > 32)])) return 0;

  // Every other bin of the prefix refills.
  int magnitude = 1;
  // The prefix is a run of ones that ends with a 0 or at a magnitude of 9. Its bins take contexts
  // 3, 4, 5 and then 6 for the rest.
  while (engine.DecodeDecision<kDeferred>(contexts[std::min(magnitude + 2, 6)]) && ++magnitude < kPrefixLength &&
         engine.DecodeDecision(contexts[std::min(magnitude + 2, 6)]) && ++magnitude < kPrefixLength) {
  }
  if (magnitude == kPrefixLength) magnitude += DecodeExpGolomb(engine, 3, damaged);
  // The cap lets the size fit its byte even after GatherEdgesOfPair has doubled it, to 132 at
  // most.
  left = static_cast<uint8_t>(std::min(magnitude, kLargestSizeThatMatters));
  return static_cast<int16_t>(engine.DecodeSign(magnitude));
}

// The contexts of last_significant_coeff_flag follow those of significant_coeff_flag at this distance in 8x8 blocks.
constexpr size_t kLast8x8Offset = 15;

// Table 9-43 as pairs by field and index, both counted from the first significance context, so that one pointer serves
// both flags.
constexpr auto kIncrements8x8 = [] {
  std::array<std::array<std::array<uint8_t, 2>, 63>, 2> increments{};
  for (size_t field = 0; field < 2; ++field) {
    for (size_t index = 0; index < 63; ++index) {
      // The increments of the last flag do not depend on the field flag, so both halves repeat
      // them.
      increments[field][index] = {kSignificant8x8Increments[field][index],
                                  static_cast<uint8_t>(kLast8x8Offset + kLast8x8Increments[index])};
    }
  }
  return increments;
}();

// Lists the positions of the coefficients that are not zero, and returns their number. The contexts of the last flags
// lie `kLastOffset` beyond those of the significance flags.
template <BlockKind kKind, size_t kLastOffset>
QUOBRIN_ALWAYS_INLINE size_t DecodeSignificanceMap(CabacEngine& engine, CabacContext* contexts, bool field,
                                                   const uint8_t* scan, uint8_t* positions) {
  constexpr size_t kLastIndex = CoefficientCount(kKind) - 1;
  constexpr bool kLarge = kKind == BlockKind::kLuma8x8;
  static_assert(!kLarge || kLastOffset == kLast8x8Offset);
  const auto& increments8x8 = kIncrements8x8[field];
  constexpr auto kDeferred = CabacEngine::Refill::kDeferred;
  size_t count = 0;
  for (size_t index = 0; index < kLastIndex; ++index) {
    // The indices 0 to 6 of a 4:2:2 chroma DC block share three contexts: 0, 0, 1, 1, 2, 2, 2.
    const size_t increment = kKind == BlockKind::kChromaDc422 ? std::min<size_t>(index / 2, 2) : index;
    if (!engine.DecodeDecision<kDeferred>(contexts[kLarge ? increments8x8[index][0] : increment])) {
      // After a 1 no call is needed here, because decoding the last flag refills.
      engine.RefillDeferred();
      continue;
    }
    positions[count++] = scan[index];
    if (engine.DecodeDecision(contexts[kLarge ? increments8x8[index][1] : kLastOffset + increment])) return count;
  }
  // No flag is coded for the last position. Getting here without a last flag of 1 means that its
  // coefficient is not zero.
  positions[count++] = scan[kLastIndex];
  return count;
}

}  // namespace

H264Cabac::H264Cabac(const Slice& slice)
    : engine_(StartEngine(slice.partitions[kMainPartition])),
      type_(slice.header.type),
      hasChroma_(slice.header.sps->chromaFormat != ChromaFormat::kMonochrome),
      skipContext_(type_ == SliceType::kB ? kSkipFlagB : kSkipFlagP) {
  const auto& initial = kCabacContextInit[type_ == SliceType::kI ? 0 : 1 + slice.header.cabacInitIdc];
  const int qp = slice.header.qp;
  for (int context = 0; context < kCabacContextCount; ++context) {
    const int state = std::clamp((initial[context][0] * qp >> 4) + initial[context][1], 1, 126);
    // The low bit is the more probable bin, and the bits above it tell how probable it is. A state
    // of 60 becomes 2 * 3 = 6, and one of 70 becomes 2 * 6 + 1 = 13.
    contexts_[context] = static_cast<CabacContext>(state < 64 ? 2 * (63 - state) : 2 * (state - 64) + 1);
  }
}

// Reads `count` bins with one context, the highest bit first.
uint32_t H264Cabac::Decisions(int context, int count) {
  uint32_t value = 0;
  while (count-- > 0) value = value << 1 | Decision(context);
  return value;
}

bool H264Cabac::ReadFieldFlag(int neighbouringFieldPairs) { return Decision(kFieldFlag + neighbouringFieldPairs); }

uint32_t H264Cabac::ReadMbType(const Macroblock& mb) {
  if (type_ == SliceType::kP) return H264CabacDecodePMbType();
  if (type_ == SliceType::kB) return H264CabacDecodeBMbType(mb.neighbours);
  const int increment = CountNeighbours(
      mb.neighbours, [](const H264MbInfo& other) { return other.Is(H264MbInfo::kIntra16x16 | H264MbInfo::kPcm); });
  return H264CabacDecodeIMbType(kMbTypeI + increment, kMbTypeI + 3, true);
}

// Table 9-36. I slices have a context of their own for the second bin of the chroma pattern and of the mode.
uint32_t H264Cabac::H264CabacDecodeIMbType(int firstContext, int laterContexts, bool inISlice) {
  if (!Decision(firstContext)) return kMbTypeIntraNxN;
  if (engine_.DecodeTerminate()) return kMbTypePcm;
  const int chromaContext = laterContexts + 1;
  const int modeContext = chromaContext + 1 + inISlice;
  // The type adds up its parts: 12 for coded luma, 4 or 8 for the chroma pattern, and 0 to 3 for
  // the prediction mode. Luma 1, chroma 1 then 0, and mode 1 then 1 give 1 + 12 + 4 + 3 = 20.
  uint32_t type = 1 + 12 * Decision(laterContexts);
  if (Decision(chromaContext)) type += 4 + 4 * Decision(chromaContext + inISlice);
  type += 2 * Decision(modeContext);
  return type + Decision(modeContext + inISlice);
}

// Table 9-37.
uint32_t H264Cabac::H264CabacDecodePMbType() {
  if (Decision(kMbTypeP)) return kFirstIntraTypeInP + H264CabacDecodeIMbType(kMbTypePIntra, kMbTypePIntra + 1, false);
  // After the leading 0, the bins 1, 1 give 1 and 1, 0 give 2, while 0, 0 give 0 and 0, 1 give 3.
  return Decision(kMbTypeP + 1) ? 2 - Decision(kMbTypeP + 3) : 3 * Decision(kMbTypeP + 2);
}

uint32_t H264Cabac::H264CabacDecodeBMbType(const Neighbours& neighbours) {
  constexpr int kLater = kMbTypeB + 5;
  const int increment =
      CountNeighbours(neighbours, [](const H264MbInfo& other) { return other.AvailableAndNot(H264MbInfo::kDirect); });
  if (!Decision(kMbTypeB + increment)) return kMbTypeBDirect;
  if (!Decision(kMbTypeB + 3)) return 1 + Decision(kLater);

  uint32_t bins = Decision(kMbTypeB + 4) << 3;
  bins |= Decisions(kLater, 3);
  // Four bins settle types 3 to 10. Those from 0b1000 up are either one of the three special codes
  // tested next or need a fifth bin.
  if (bins < 0b1000) return 3 + bins;
  if (bins == 0b1101) return kFirstIntraTypeInB + H264CabacDecodeIMbType(kMbTypeBIntra, kMbTypeBIntra + 1, false);
  if (bins == 0b1110) return 11;
  if (bins == 0b1111) return kMbTypeB8x8;
  // 0b1000 gives 12 or 13, and so on up to 0b1100, which gives 20 or 21.
  return 12 + 2 * (bins - 0b1000) + Decision(kLater);
}

// Table 9-38.
uint32_t H264Cabac::ReadSubMbType() {
  if (type_ == SliceType::kP) {
    if (Decision(kSubMbTypeP)) return 0;
    // The bins 0, 0 give 1, then 0, 1, 1 give 2 and 0, 1, 0 give 3.
    return Decision(kSubMbTypeP + 1) ? 3 - Decision(kSubMbTypeP + 2) : 1;
  }
  constexpr int kLater = kSubMbTypeB + 3;
  if (!Decision(kSubMbTypeB)) return 0;
  if (!Decision(kSubMbTypeB + 1)) return 1 + Decision(kLater);
  if (!Decision(kSubMbTypeB + 2)) return 3 + Decisions(kLater, 2);
  // After three ones, another 1 and one more bin give 11 or 12, while a 0 and two more bins give 7
  // to 10.
  return Decision(kLater) ? 11 + Decision(kLater) : 7 + Decisions(kLater, 2);
}

ByteSpan H264Cabac::ReadPcmSamples(size_t count) {
  const ByteSpan data = engine_.data();
  const size_t start = engine_.BytePosition();
  // With too few bytes left the result is empty, and the engine stays where it was.
  if (start + count > data.size()) return {};
  // The samples are raw bytes outside the arithmetic code, so the engine starts afresh behind
  // them. The contexts keep their states.
  engine_ = CabacEngine(data, start + count);
  return data.subspan(start, count);
}

bool H264Cabac::ReadTransform8x8Flag(const Macroblock& mb) {
  return Decision(kTransform8x8Flag + CountNeighbours(mb.neighbours, [](const H264MbInfo& other) {
                    return other.Is(H264MbInfo::kTransform8x8);
                  }));
}

uint32_t H264Cabac::ReadChromaPredMode(const Macroblock& mb) {
  const int increment =
      CountNeighbours(mb.neighbours, [](const H264MbInfo& other) { return other.chromaPredMode != 0; });
  if (!Decision(kChromaPredMode + increment)) return 0;
  // The later bins share one context: 1, 0 gives 1, then 1, 1, 0 gives 2 and 1, 1, 1 gives 3.
  return Decision(kChromaPredMode + 3) ? 2 + Decision(kChromaPredMode + 3) : 1;
}

uint32_t H264Cabac::ReadRefIdx(const Macroblock& mb, int list, BlockArea area, int count) {
  const auto beyondFirst = [&](const H264MbInfo* other, int x, int y) {
    const int quarter = QuarterAt(x, y);
    const int first = other->Is(H264MbInfo::kField) && !mb.field();  // Indices 0 and 1 are then one frame.
    // The comparison gives 0 or 1, so just the lowest bit of the shifted mask counts. It is 0 for
    // a quarter predicted in direct mode, whatever its index.
    return (other->refIdx[list][quarter] > first) & ~other->directQuarters >> quarter;
  };
  const Neighbours& neighbours = mb.neighbours;
  // Inside the macroblock the neighbour is the quarter before this one, whose index must already
  // be stored in `mb.info`. At the edge, `leftRow` maps the row for pairs of different kinds.
  const int left = area.x > 0 ? beyondFirst(mb.info, 0, area.y)
                              : beyondFirst(neighbours.LeftOf(area.y), 3, neighbours.leftRow[area.y]);
  const int top = area.y > 0 ? beyondFirst(mb.info, area.x, 0) : beyondFirst(neighbours.top, area.x, 3);

  int refIdx = 0;
  // Counts ones: an index of 2 is 1, 1, 0, with the neighbours' context first, then 4, then 5. The
  // bound stops a run of ones in damaged data, and the result can then be `count` itself.
  for (int context = left + 2 * top; refIdx < count && Decision(kRefIdx + context); ++refIdx) {
    context = refIdx == 0 ? 4 : 5;
  }
  return refIdx;
}

// Horizontal comes before vertical in the bitstream. `left` goes in as the left neighbour's sizes
// and comes out as those of this difference, ready for the next block.
MotionVector H264Cabac::H264CabacDecodeMvd(MbEdge::MvdSize& left, MbEdge::MvdSize top) {
  CabacEngine engine = engine_;
  const int16_t x = DecodeMvdComponent(engine, &contexts_[kMvdX], left[0], top[0], damaged_);
  const int16_t y = DecodeMvdComponent(engine, &contexts_[kMvdY], left[1], top[1], damaged_);
  engine_ = engine;
  return {x, y};
}

int H264Cabac::ReadNonZeroQpDelta() {
  constexpr int kMaxCode = kMaxQp + 2;
  CabacEngine engine = engine_;
  // The code starts at 1 because the caller has already read the first bin, which told that the
  // difference is not zero.
  int code = 1;
  for (int context = 2; code < kMaxCode && engine.DecodeDecision(contexts_[kQpDelta + context]); ++code) context = 3;
  engine_ = engine;
  lastQpDeltaNonZero_ = true;
  // Odd codes are positive and even ones negative: 1, 2, 3, 4 stand for 1, -1, 2, -2.
  return NegateIf(code % 2 == 0, (code + 1) / 2);
}

// Decodes the significance map first, then the levels, and stores these by way of `coding`.
// Returns the number of coefficients that are not zero. The block must have at least one, as the
// map cannot express none.
template <BlockKind kKind>
int H264Cabac::H264CabacDecodeBlock(int16_t* block, const BlockCoding& coding, bool field) {
  constexpr ResidualContexts kContexts = kResidualContexts[static_cast<int>(kKind)];
  constexpr bool kChromaDc = kKind == BlockKind::kChromaDc420 || kKind == BlockKind::kChromaDc422;
  constexpr int kEscapeLevel = 15;

  // The engine stays in registers from the first flag to the last level.
  CabacEngine engine = engine_;
  // The distance is the same for frames and fields, as the assertion checks, so it can be a
  // constant although the first context depends on `field`.
  constexpr size_t kLastOffset = kContexts.last[0] - kContexts.significant[0];
  static_assert(kContexts.last[1] - kContexts.significant[1] == kLastOffset);
  uint8_t positions[CoefficientCount(kKind)];
  const size_t count = DecodeSignificanceMap<kKind, kLastOffset>(engine, &contexts_[kContexts.significant[field]],
                                                                 field, coding.scan, positions);

  // The first bin's context counts the levels of 1 until one is greater, and is 0 from then on; the other bins'
  // context counts the greater levels. So the levels go in two loops, each of which changes one context.
  constexpr auto kDeferred = CabacEngine::Refill::kDeferred;
  CabacContext* const contexts = &contexts_[kContexts.level];
  // A sign ends its coefficient's bins, and refills what they deferred.
  const auto store = [&](size_t index, int magnitude) {
    coding.StoreAt(block, positions[index], engine.DecodeSign(magnitude));
  };
  // The bins beyond the first share a context, which is kept in a register meanwhile. The first of them follows the
  // first bin, whose refill was deferred, and then every other bin refills.
  const auto greater = [&](CabacContext& context) {
    CabacContext later = context;
    int magnitude = 2;
    while (engine.DecodeDecision<kDeferred>(later) && ++magnitude < kEscapeLevel && engine.DecodeDecision(later) &&
           ++magnitude < kEscapeLevel) {
    }
    context = later;
    // Thirteen ones raise the magnitude from 2 to 15, and only then does a suffix follow.
    if (magnitude == kEscapeLevel) magnitude += DecodeExpGolomb(engine, 0, damaged_);
    return magnitude;
  };
  size_t left = count;
  CabacContext* first = &contexts[1];
  // Levels come in reverse order, the highest position first, so `left` is also the index into
  // `positions`. Magnitudes 1, 1, 3, 1, 2 use contexts 1, 2, 3, 0, 0 for their first bins, then 5
  // for the rest of the 3 and 6 for the rest of the 2.
  while (left-- > 0) {
    if (!engine.DecodeDecision<kDeferred>(*first)) {
      store(left, 1);
      first = std::min(first + 1, &contexts[4]);
      continue;
    }
    store(left, greater(contexts[5]));
    CabacContext* later = &contexts[6];
    while (left-- > 0) {
      int magnitude = 1;
      if (engine.DecodeDecision<kDeferred>(contexts[0])) {
        magnitude = greater(*later);
        later = std::min(later + 1, &contexts[kChromaDc ? 8 : 9]);
      }
      store(left, magnitude);
    }
    // The inner loop has used up the levels and wrapped `left` below zero, so the outer condition
    // must not be tested again.
    break;
  }
  // Until this line `engine_` is stale, so nothing above may read bins through the member.
  engine_ = engine;
  return static_cast<int>(count);
}

// The template is defined in a source file, so each kind that other files use has to be
// instantiated here.
template int H264Cabac::H264CabacDecodeBlock<BlockKind::kLumaDc>(int16_t*, const BlockCoding&, bool);
template int H264Cabac::H264CabacDecodeBlock<BlockKind::kLumaAc>(int16_t*, const BlockCoding&, bool);
template int H264Cabac::H264CabacDecodeBlock<BlockKind::kLuma4x4>(int16_t*, const BlockCoding&, bool);
template int H264Cabac::H264CabacDecodeBlock<BlockKind::kLuma8x8>(int16_t*, const BlockCoding&, bool);
template int H264Cabac::H264CabacDecodeBlock<BlockKind::kChromaDc420>(int16_t*, const BlockCoding&, bool);
template int H264Cabac::H264CabacDecodeBlock<BlockKind::kChromaDc422>(int16_t*, const BlockCoding&, bool);
template int H264Cabac::H264CabacDecodeBlock<BlockKind::kChromaAc>(int16_t*, const BlockCoding&, bool);

}  // namespace quobrin::h264
