/*
 * Decodes the macroblocks of an MPEG-4 B-VOP, one for each call of Decode. The header is read
 * first, then the vectors, whose predictions go to the picture builder, and last the residual is
 * added; this is also their order in the stream. The forward prediction is put down and a backward
 * one averaged onto it. Direct mode derives its vectors from the macroblock at the same place in
 * the backward reference, so that row must be finished there. The vector predictors are kept from
 * one macroblock to the next within a row.
 */
#include "mpeg4/b_macroblock.h"

namespace quobrin::mpeg4 {
namespace {

struct VectorPair {
  MotionVector forward;
  MotionVector backward;
};

// ISO/IEC 14496-2 7.6.9.5.2: the co-located vector, split where the B-VOP lies between its references.
QUOBRIN_ALWAYS_INLINE VectorPair DirectVectors(MotionVector colocated, MotionVector delta, Distances distances) {
  // The formulas below would give the same pair here, so this only saves the divisions.
  if (colocated == MotionVector()) return {delta, delta};
  const auto [trb, trd] = distances;
  // Multiplying before dividing keeps the fraction. With a co-located x of 6, trb 1 and trd 3, a
  // zero delta gives 2 forward and 6 * -2 / 3 = -4 backward; a delta of 1 gives 3 and 3 - 6 = -3.
  // Each component picks its case by itself.
  const MotionVector forward(colocated.x * trb / trd + delta.x, colocated.y * trb / trd + delta.y);
  return {forward,
          {delta.x != 0 ? forward.x - colocated.x : colocated.x * (trb - trd) / trd,
           delta.y != 0 ? forward.y - colocated.y : colocated.y * (trb - trd) / trd}};
}

}  // namespace

BMacroblockDecoder::BMacroblockDecoder(VopState& state)
    : state_(state), references_{state.vop.forward.get(), state.vop.backward.get()} {}

[[gnu::flatten]] Outcome BMacroblockDecoder::Decode() {
  const Position& position = state_.builder.position();
  // Done before the early return below, or a row that starts with a copied macroblock would go on
  // with the predictors of the row above.
  if (position.column == 0) predictors_ = {};
  references_[kBackward]->rowsDone.WaitFor(position.row + 1);
  // Such a macroblock has no bits in the B-VOP, not even modb, so nothing may be read before this
  // return.
  if (references_[kBackward]->motion[position.index].prediction == Prediction::kCopy) {
    state_.builder.Copy(*references_[kForward]);
    return Outcome::kDecoded;
  }

  const Header header = ReadHeader();
  bool valid = header.type != Type::kInvalid;
  if (header.type == Type::kDirect) {
    valid = PredictDirect(header.hasDelta);
  } else if (valid) {
    // The forward vector comes first in the stream, so an interpolated macroblock handles it
    // first. A vector that fails stops the chain before any residual is read.
    valid = Predict(header, header.Uses(kForward) ? kForward : kBackward, Blend::kPut) &&
            (header.type != Type::kInterpolate || Predict(header, kBackward, Blend::kAverage));
  }
  return valid && state_.AddResidual(header.pattern, state_.packet.quantiser, header.fieldDct) ? Outcome::kDecoded
                                                                                               : Outcome::kFailed;
}

BMacroblockDecoder::Header BMacroblockDecoder::ReadHeader() {
  BitReader& bits = state_.bits;
  Header header;
  if (!bits.ReadCached(1)) {  // modb
    const bool hasPattern = !bits.ReadCached(1);
    // The type is the number of zeros before a 1. The cap turns each longer run into kInvalid,
    // which Decode reports as a failure.
    const int zeros = std::min(bits.PeekZeros(), static_cast<int>(Type::kInvalid));
    bits.SkipCached(zeros + 1);
    header.type = static_cast<Type>(zeros);
    header.hasDelta = true;
    header.pattern = bits.ReadCached(hasPattern ? kBlocksPerMacroblock : 0);
    const bool hasDbquant = header.type != Type::kDirect && header.pattern != 0;
    // The first bit tells whether the quantiser changes, the second how: 0 is no change, 10 is -2
    // and 11 is +2.
    if (bits.ReadCached(hasDbquant)) state_.ChangeQuantiser(bits.ReadCached(1) ? 2 : -2);
    if (state_.vop.layer.interlaced) ReadInterlacedInformation(header);
  }
  bits.Refill();
  return header;
}

void BMacroblockDecoder::ReadInterlacedInformation(Header& header) {
  BitReader& bits = state_.bits;
  header.fieldDct = header.pattern != 0 && bits.ReadCached(1);
  header.fieldPrediction = header.type != Type::kDirect && bits.ReadCached(1);
  for (const Direction direction : {kForward, kBackward}) {
    if (!header.fieldPrediction || !header.Uses(direction)) continue;
    for (uint8_t& field : header.referenceFields[direction]) field = static_cast<uint8_t>(bits.ReadCached(1));
  }
}

bool BMacroblockDecoder::Predict(const Header& header, Direction direction, Blend blend) {
  const int fCode = direction == kForward ? state_.packet.forwardFCode : state_.packet.backwardFCode;
  std::array<MotionVector, 2>& vectors = predictors_[direction];
  if (header.fieldPrediction) {
    // Each field has its own predictor, which is updated in place.
    for (MotionVector& vector : vectors) {
      if (!Mpeg4DecodeMvd(state_.bits, fCode, true, vector)) return false;
    }
    state_.builder.PredictFields(*references_[direction], {vectors, header.referenceFields[direction]}, blend);
    return true;
  }
  // A frame vector is predicted from the first entry and then replaces both, so that a later
  // macroblock with field vectors starts from it in either field.
  MotionVector vector = vectors[0];
  if (!Mpeg4DecodeMvd(state_.bits, fCode, false, vector)) return false;
  vectors.fill(vector);
  state_.builder.Predict(*references_[direction], vector, blend);
  return true;
}

// Leaves `predictors_` as they are. Without a delta no bits are read and the scaled vectors are
// used unchanged.
bool BMacroblockDecoder::PredictDirect(bool hasDelta) {
  int difference[2] = {};
  if (hasDelta && !ReadVectorDifference(state_.bits, 1, difference)) return false;
  const MotionVector delta(difference[0], difference[1]);

  const PictureBuilder& builder = state_.builder;
  const Mpeg4MotionRecord& colocated = references_[kBackward]->motion[builder.position().index];
  const BlockVectors& vectors = references_[kBackward]->vectors[builder.position().index];
  if (colocated.prediction == Prediction::kFields) {
    PredictDirectFields(colocated.fields, delta);
    return true;
  }

  const Distances distances = state_.vop.timing.ticks;
  const bool fourVectors = colocated.prediction == Prediction::kFourVectors;
  VectorPair pair = DirectVectors(vectors[0], delta, distances);
  // Direct mode always works on 8x8 blocks, but only the quarter-sample filter, which mirrors at their edges, can tell.
  const bool filtered = state_.vop.layer.quarterSample &&
                        ((pair.forward.x | pair.forward.y | pair.backward.x | pair.backward.y) & 3) != 0;
  // With one vector for all blocks and no quarter-sample fraction, one prediction of the whole
  // macroblock equals four of its blocks.
  if (!fourVectors && !filtered) {
    builder.Predict(*references_[kForward], pair.forward, Blend::kPut);
    builder.Predict(*references_[kBackward], pair.backward, Blend::kAverage);
    return true;
  }

  BlockVectors forward;
  BlockVectors backward;
  for (int block = 0; block < 4; ++block) {
    // Block 0 is already computed; without four vectors its pair serves all blocks.
    if (fourVectors && block > 0) pair = DirectVectors(vectors[block], delta, distances);
    forward[block] = pair.forward;
    backward[block] = pair.backward;
  }
  builder.PredictFour(*references_[kForward], forward, Blend::kPut);
  builder.PredictFour(*references_[kBackward], backward, Blend::kAverage);
  return true;
}

// ISO/IEC 14496-2 7.7.2.2. Each field predicts backward from the field of its own parity.
void BMacroblockDecoder::PredictDirectFields(const FieldMotion& colocated, MotionVector delta) {
  FieldMotion forward = {.references = colocated.references};
  FieldMotion backward = {.references = {0, 1}};
  const Distances frames = state_.vop.timing.frames;
  for (int field = 0; field < 2; ++field) {
    // Distances are counted in fields here, so a reference of the other parity is one field nearer
    // or farther. With the top field first, a bottom field (1) that refers to a top field (0) has
    // offset 1: frame distances of 1 and 3 become 3 and 7.
    const int offset = NegateIf(!state_.vop.header.topFieldFirst, field - colocated.references[field]);
    const MotionVector vector = colocated.vectors[field];
    // The vertical part is halved to field lines for scaling and doubled again afterwards. With
    // distances 3 and 7 and no delta, a y of 14 becomes 7, which gives 3 and -4, stored as 6 and
    // -8.
    const VectorPair pair =
        DirectVectors({vector.x, vector.y / 2}, delta, {2 * frames.trb + offset, 2 * frames.trd + offset});
    forward.vectors[field] = {pair.forward.x, 2 * pair.forward.y};
    backward.vectors[field] = {pair.backward.x, 2 * pair.backward.y};
  }
  state_.builder.PredictFields(*references_[kForward], forward, Blend::kPut);
  state_.builder.PredictFields(*references_[kBackward], backward, Blend::kAverage);
}

}  // namespace quobrin::mpeg4
