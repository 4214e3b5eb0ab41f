/*
 * Turns the bits of one macroblock into motion, texture and finally samples. Decode takes the
 * steps in bitstream order, and each step fills in a MacroblockHeader that the next ones consult.
 * Vectors go into the picture's own arrays instead, where the prediction of later vectors and of
 * the samples finds them. The packet's quantiser and anyCoded_ carry over from one macroblock to
 * the next, so the steps that read them have to run in coding order, with StartPacket before each
 * packet.
 */
#include "mpeg4/macroblock.h"

namespace quobrin::mpeg4 {

MacroblockDecoder::MacroblockDecoder(VopState& state)
    : state_(state), picture_(*state.vop.picture), type_(state.vop.header.type) {}

// Leaves the builder where it stands, even on success, so moving on is the caller's task. After
// stuffing nothing has been built, and the same position is still to be decoded.
[[gnu::flatten]] Outcome MacroblockDecoder::Decode() {
  MacroblockHeader header;
  if (const Outcome outcome = ReadType(header); outcome != Outcome::kDecoded) return outcome;
  // A macroblock that is not coded has no further syntax. Its header keeps pattern 0, so no block
  // is marked as having coefficients.
  if (header.coded) {
    if (!ReadPattern(header)) return Outcome::kFailed;
    ReadQuantiser(header);
    if (state_.vop.layer.interlaced) ReadInterlacedInformation(header);
  }
  // The motion has to be recorded first, because Predict takes it from the picture. If a vector
  // fails, no sample is written.
  const bool decoded = ReadMotion(header.prediction, state_.builder.position()) && Reconstruct(header, nullptr);
  return decoded ? Outcome::kDecoded : Outcome::kFailed;
}

Outcome MacroblockDecoder::ReadType(MacroblockHeader& header) {
  BitReader& bits = state_.bits;
  // An I-VOP has no such bit. Elsewhere a set bit ends the macroblock here, and it then follows
  // the global motion in an S-VOP or copies the reference in other VOPs.
  if (type_ != VopType::kI && bits.ReadCached(1)) {
    bits.Refill();
    header.prediction = type_ == VopType::kS ? Prediction::kGlobal : Prediction::kCopy;
    return Outcome::kDecoded;
  }

  const int code =
      (type_ == VopType::kI ? kVlcFor<kMcbpcIntraCodes, 9> : kVlcFor<kMcbpcInterCodes, 9>).ReadCached(bits);
  // A negative code is no table entry, so it is unpacked as 0 to keep the fields defined. The
  // returns at the end are what reject it.
  const Mcbpc mcbpc = Mcbpc::Unpack(std::max(code, 0));
  header.coded = true;
  header.hasDquant = mcbpc.HasDquant();
  header.pattern = static_cast<uint8_t>(mcbpc.chromaPattern);
  header.prediction = mcbpc.IsIntra()          ? Prediction::kIntra
                      : mcbpc.HasFourVectors() ? Prediction::kFourVectors
                                               : Prediction::kOneVector;
  // Testing the code keeps a bit from being taken after a negative one, which would shift all that
  // follows.
  if (type_ == VopType::kS && code >= 0 && header.prediction == Prediction::kOneVector && bits.ReadCached(1)) {
    header.prediction = Prediction::kGlobal;
  }
  bits.Refill();
  if (code == kStuffingCode) return Outcome::kStuffing;
  return code == kInvalidCode || mcbpc.type == Mcbpc::kInter4vQuant ? Outcome::kFailed : Outcome::kDecoded;
}

bool MacroblockDecoder::ReadPattern(MacroblockHeader& header) {
  BitReader& bits = state_.bits;
  const bool intra = header.prediction == Prediction::kIntra;
  // The bool serves as the number of bits to read: one for intra, none otherwise, which leaves the
  // flag false.
  header.acPrediction = bits.ReadCached(intra) != 0;
  const int luma = kVlcFor<kCbpyCodes, 6>.ReadCached(bits);
  bits.Refill();
  // Inter macroblocks code the luma pattern inverted. With luma 3 and chroma 1, an inter pattern
  // is (12 << 2) | 1 = 49, and an intra one is (3 << 2) | 1 = 13. The mask removes the high bits
  // that the inversion sets.
  header.pattern |= ((intra ? luma : ~luma) & 0xF) << 2;
  return luma != kInvalidCode;
}

void MacroblockDecoder::ReadQuantiser(MacroblockHeader& header) {
  // Saved before a step can change it. If a step takes 12 to 14 and the limit is 13, a later
  // macroblock of the packet still compares 12 and gets DC codes, while the first coded one
  // compares 14 and gets none.
  const int previous = state_.packet.quantiser;
  if (header.hasDquant) state_.ChangeQuantiser(kDquantSteps[state_.bits.Read(2)]);
  header.quantiser = static_cast<uint8_t>(state_.packet.quantiser);
  // The "running Qp" of ISO/IEC 14496-2 6.3.5 is that of the coded macroblock before, if the packet has one.
  header.dcByVlc = (anyCoded_ ? previous : header.quantiser) < state_.packet.dcVlcLimit;
  anyCoded_ = true;
}

void MacroblockDecoder::ReadInterlacedInformation(MacroblockHeader& header) {
  BitReader& bits = state_.bits;
  // The flag exists only where coefficients can follow. Otherwise fieldDct stays false.
  if (header.prediction == Prediction::kIntra || header.pattern != 0) header.fieldDct = bits.ReadFlag();
  if (header.prediction == Prediction::kOneVector && bits.ReadFlag()) header.prediction = Prediction::kFields;
}

// The position is a parameter because the first partition of a partitioned packet is read ahead of
// the builder. Every kind of macroblock fills its vectors, since neighbours predict from them
// whatever its kind.
bool MacroblockDecoder::ReadMotion(Prediction prediction, Position position) {
  Mpeg4MotionRecord& record = picture_.motion[position.index];
  BlockVectors& vectors = picture_.vectors[position.index];
  record.prediction = prediction;
  const int fCode = state_.packet.forwardFCode;
  const auto predict = [&](int block) {
    const int columns = state_.builder.columns();
    // How many macroblocks of this packet precede this one. With 22 columns, index 30 and a packet
    // that starts at 25, this is 5, so the macroblock above, 22 back, belongs to an earlier
    // packet.
    const int decoded = position.index - state_.packet.firstMacroblock;
    return mpeg4dsp::PredictVector(&vectors, columns, mpeg4dsp::Neighbours::Of(position.column, columns, decoded),
                                   block);
  };

  MotionVector vector;
  bool valid = true;
  if (prediction == Prediction::kOneVector) {
    vector = predict(0);
    valid = Mpeg4DecodeMvd(state_.bits, fCode, false, vector);
  } else if (prediction == Prediction::kFourVectors) {
    for (int block = 0; block < 4; ++block) {
      vector = predict(block);
      valid &= Mpeg4DecodeMvd(state_.bits, fCode, false, vector);
      // Stored before the next round, because predict reads this same array and later blocks build
      // on earlier ones.
      vectors[block] = vector;
    }
    return valid;
  } else if (prediction == Prediction::kFields) {
    return ReadFieldVectors(predict(0), record.fields, vectors);
  } else if (prediction == Prediction::kGlobal) {
    vector = state_.builder.globalMotion().MeanVector(position, fCode);
  }
  vectors.fill(vector);
  return valid;
}

bool MacroblockDecoder::ReadFieldVectors(MotionVector predicted, FieldMotion& fields, BlockVectors& vectors) {
  for (uint8_t& reference : fields.references) reference = state_.bits.ReadFlag();
  for (MotionVector& vector : fields.vectors) {
    // Both fields start from the same prediction; the bottom vector is not predicted from the top
    // one.
    vector = predicted;
    if (!Mpeg4DecodeMvd(state_.bits, state_.packet.forwardFCode, true, vector)) return false;
  }
  // The neighbours predict from the mean.
  const auto& [top, bottom] = fields.vectors;
  vectors.fill({mpeg4dsp::HalveToHalfSample(top.x + bottom.x), mpeg4dsp::HalveToHalfSample(top.y + bottom.y)});
  return true;
}

// An intra macroblock touches the picture only once its whole texture has been read. An inter one
// may already have its prediction in place when this returns false.
bool MacroblockDecoder::Reconstruct(const MacroblockHeader& header, const DcDifferentials* differentials) {
  const PictureBuilder& builder = state_.builder;
  if (header.prediction == Prediction::kIntra) {
    Texture* const texture =
        state_.texture.ReadIntra(state_.bits, header, differentials, builder.position(), state_.packet.firstMacroblock);
    if (texture) builder.PutTexture(*texture, header.fieldDct);
    return texture != nullptr;
  }
  // Predicting first lets the reference's samples arrive while the coefficients are read.
  Predict(header.prediction);
  return state_.AddResidual(header.pattern, header.quantiser, header.fieldDct);
}

// Needs a forward reference, and the motion recorded at the builder's position. Reconstruct deals
// with intra macroblocks before, so what falls through to the end is global motion.
void MacroblockDecoder::Predict(Prediction prediction) {
  const PictureBuilder& builder = state_.builder;
  const Mpeg4Picture& reference = *state_.vop.forward;
  const int index = builder.position().index;
  if (prediction == Prediction::kOneVector) return builder.Predict(reference, picture_.vectors[index][0], Blend::kPut);
  if (prediction == Prediction::kCopy) return builder.Copy(reference);
  if (prediction == Prediction::kFourVectors) {
    return builder.PredictFour(reference, picture_.vectors[index], Blend::kPut);
  }
  if (prediction == Prediction::kFields) {
    return builder.PredictFields(reference, picture_.motion[index].fields, Blend::kPut);
  }
  builder.PredictGlobal(reference);
}

}  // namespace quobrin::mpeg4
