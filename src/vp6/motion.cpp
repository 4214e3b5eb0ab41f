/*
 * Finds the type, the reference and the vectors of each macroblock in an inter frame.
 * DecodeModesAndMvs searches the neighbours for vectors, and the number of different ones it
 * finds, with the type of the preceding macroblock, selects the model for reading the new type.
 * The type then decides whether the vector is zero, inherited, or a difference added to a base.
 * What is found goes into infos_ for later macroblocks to inherit, so the order of decoding
 * matters and BeginFrame must come before the first one.
 */
#include "vp6/motion.h"

#include "vp6/tables.h"

namespace quobrin::vp6 {
namespace {

// Indexed by Vp6MbType, so the entries must keep the order of that enum.
constexpr Reference kVp6RefFrameForMbType[kMbTypeCount] = {kPrevious, kIntra,  kPrevious, kPrevious, kPrevious,
                                                           kGolden,   kGolden, kPrevious, kGolden,   kGolden};

// The values index the first dimension of `Vp6Models::mbTypes`.
enum TypeContext { kTwoCandidates, kNoCandidate, kOneCandidate };

Vp6MbType ReadMbType(Vp6RangeDecoder& coder, const MbTypeModel& model, Vp6MbType preceding) {
  using enum Vp6MbType;
  const uint8_t* tree = model.tree;
  if (coder.ReadBool(model.sameType)) return preceding;
  // A 0 here leads to the types with a single vector into the previous frame, a 1 to intra, four
  // vectors and golden.
  if (!coder.ReadBool(tree[0])) {
    if (!coder.ReadBool(tree[1])) return coder.ReadBit(tree[3]) ? kDelta : kStill;
    return coder.ReadBit(tree[4]) ? kNear : kNearest;
  }
  if (!coder.ReadBool(tree[2])) return coder.ReadBit(tree[5]) ? kFourVectors : Vp6MbType::kIntra;
  if (!coder.ReadBool(tree[6])) return coder.ReadBit(tree[7]) ? kGoldenDelta : kGoldenStill;
  return coder.ReadBit(tree[8]) ? kGoldenNear : kGoldenNearest;
}

// 0 to 7.
int ReadShortMagnitude(Vp6RangeDecoder& coder, const uint8_t (&tree)[7]) {
  const int high = coder.ReadBit(tree[0]);
  // Nodes 1 to 3 serve a high bit of 0, nodes 4 to 6 a high bit of 1. The bits 1, 0, 1 use nodes
  // 0, 4 and 5 and make 5.
  const int middle = coder.ReadBit(tree[1 + 3 * high]);
  return 4 * high + 2 * middle + coder.ReadBit(tree[2 + 3 * high + middle]);
}

// 8 to 255, so bit 3 is sent only when a higher one is set.
int ReadLongMagnitude(Vp6RangeDecoder& coder, const uint8_t (&bits)[8]) {
  int magnitude = 0;
  // Bit 3 comes last because it depends on bits 4 to 7. If just bits 0 and 2 are set, the result
  // is 13 without another read.
  for (const int bit : {0, 1, 2, 7, 6, 5, 4}) magnitude |= coder.ReadBit(bits[bit]) << bit;
  return magnitude | (magnitude >= 16 ? coder.ReadBit(bits[3]) : 1) << 3;
}

int ReadMvDelta(Vp6RangeDecoder& coder, const VectorModel& model) {
  const int magnitude = coder.ReadBool(model.form) ? ReadLongMagnitude(coder, model.longBits)
                                                   : ReadShortMagnitude(coder, model.shortTree);
  // No sign is sent for zero, so reading one would put the coder out of step.
  return magnitude == 0 ? 0 : NegateIf(coder.ReadBit(model.sign) != 0, magnitude);
}

// Halves are rounded away from zero.
int16_t MeanOfFour(int sum) { return static_cast<int16_t>((sum + 1 + (sum >= 0)) >> 2); }

}  // namespace

void MotionDecoder::Resize(int mbColumns, int mbRows) {
  // One border serves both sides of the picture.
  const int stride = mbColumns + kBorder;
  // Border entries are not written after this, so they stay zero and offer no candidate. The extra
  // entries at the end are the right border of the last row.
  infos_.assign((mbRows + kBorder) * stride + kBorder, {});
  stride_ = stride;
  for (int i = 0; i < kCandidateCount; ++i) {
    // With 10 columns the stride is 12, and a neighbour at (1, -1) gets the offset -11.
    candidateOffsets_[i] = kVp6MvCandidatePos[i][0] + kVp6MvCandidatePos[i][1] * stride;
  }
}

MacroblockMotion MotionDecoder::DecodeModesAndMvs(Vp6RangeDecoder& coder, const Vp6Models& models, int column,
                                                  int row) {
  Vp6MbInfo* const here = &infos_[(row + kBorder) * stride_ + column + kBorder];
  // The type is still unknown, so its context comes from the vectors into the previous frame, even
  // if the macroblock turns out to use golden.
  Candidates candidates = FindMvCandidates(here, kPrevious);
  const TypeContext context = candidates.nearest.IsZero() ? kNoCandidate
                              : candidates.near.IsZero()  ? kOneCandidate
                                                          : kTwoCandidates;
  const Vp6MbType type = ReadMbType(coder, models.mbTypes[context][static_cast<int>(precedingType_)], precedingType_);
  precedingType_ = type;

  MacroblockMotion motion{.reference = kVp6RefFrameForMbType[static_cast<int>(type)]};
  if (type == Vp6MbType::kFourVectors) {
    DecodeFourMv(coder, models, candidates, motion);
  } else {
    if (motion.reference == kGolden) candidates = FindMvCandidates(here, kGolden);
    motion.chroma = ReadVector(coder, models, type, candidates);
    motion.luma.fill(motion.chroma);
  }

  *here = {};
  // An intra macroblock leaves both entries zero. With four vectors, the last block's stands for
  // the whole macroblock.
  if (motion.reference != kIntra) here->vectors[motion.reference - kPrevious] = motion.luma[3];
  return motion;
}

MotionDecoder::Candidates MotionDecoder::FindMvCandidates(const Vp6MbInfo* here, Reference reference) const {
  constexpr int kAdjacentCandidates = 2;
  // Must not be asked for kIntra, which would give the index -1.
  const auto vectorAt = [&](int i) { return here[candidateOffsets_[i]].vectors[reference - kPrevious]; };

  int i = 0;
  while (i < kCandidateCount && vectorAt(i).IsZero()) ++i;
  if (i == kCandidateCount) return {};

  Candidates found{.nearest = vectorAt(i)};
  // A nearest vector from further away can still be inherited, but differences then start from
  // zero.
  if (i < kAdjacentCandidates) found.deltaBase = found.nearest;
  while (++i < kCandidateCount) {
    // Neighbours with 0, A, A, B give A as the nearest and B as the near one.
    if (vectorAt(i).IsZero() || vectorAt(i) == found.nearest) continue;
    found.near = vectorAt(i);
    break;
  }
  return found;
}

MotionVector MotionDecoder::ReadVector(Vp6RangeDecoder& coder, const Vp6Models& models, Vp6MbType type,
                                       const Candidates& candidates) {
  switch (type) {
    case Vp6MbType::kDelta:
    case Vp6MbType::kGoldenDelta:
      // The braces guarantee evaluation from left to right, so x is read before y.
      return {static_cast<int16_t>(candidates.deltaBase.x + ReadMvDelta(coder, models.vectors[0])),
              static_cast<int16_t>(candidates.deltaBase.y + ReadMvDelta(coder, models.vectors[1]))};
    case Vp6MbType::kNearest:
    case Vp6MbType::kGoldenNearest:
      return candidates.nearest;
    case Vp6MbType::kNear:
    case Vp6MbType::kGoldenNear:
      return candidates.near;
    default:
      return {};
  }
}

void MotionDecoder::DecodeFourMv(Vp6RangeDecoder& coder, const Vp6Models& models, const Candidates& candidates,
                                 MacroblockMotion& motion) {
  constexpr Vp6MbType kBlockTypes[] = {Vp6MbType::kStill, Vp6MbType::kDelta, Vp6MbType::kNearest, Vp6MbType::kNear};
  Vp6MbType types[4];
  // All four types come before the first vector difference, so this loop cannot be merged with the
  // one below.
  for (Vp6MbType& type : types) type = kBlockTypes[coder.ReadLiteral(2)];

  int sumX = 0;
  int sumY = 0;
  for (int block = 0; block < 4; ++block) {
    // Each block builds on the candidates of the macroblock, not on the vectors of the blocks
    // before it.
    motion.luma[block] = ReadVector(coder, models, types[block], candidates);
    sumX += motion.luma[block].x;
    sumY += motion.luma[block].y;
  }
  motion.fourVectors = true;
  // Sums of 6 and -6 give 2 and -2.
  motion.chroma = {MeanOfFour(sumX), MeanOfFour(sumY)};
}

}  // namespace quobrin::vp6
