/*
 * Reads a slice header and resolves the parameter sets that it names. H264ParseSliceHeader fills
 * one SliceHeader through helpers that must run in bitstream order, since the sets, the slice
 * type, the picture structure and the reference counts decide what later helpers read. Damage, or
 * a slice type that the engine lacks, gives no header. H264NamesUnservedSets reads just far enough
 * to tell whether a slice depends on a set that was refused as unserved. H264ParseDecRefPicMarking
 * serves the SEI parser too.
 */
#include "h264/syntax/slice_header.h"

#include <algorithm>

#include "h264/syntax/exp_golomb.h"
#include "h264/syntax/slice_groups.h"

namespace quobrin::h264 {
namespace {

// More than it takes to change the marking of every field twice.
constexpr size_t kMaxMmcoCommands = 128;

bool ParseSliceType(BitReader& bits, EngineKind engine, SliceType& type) {
  // The second five say that the whole picture has this type. SP and SI slices are not decoded.
  constexpr uint32_t kTypeCount = 5;
  const uint32_t code = H264ReadUe(bits);
  if (code >= 2 * kTypeCount || code % kTypeCount > static_cast<uint32_t>(SliceType::kI)) return false;
  type = static_cast<SliceType>(code % kTypeCount);
  return type != SliceType::kB || engine == EngineKind::kFull;
}

bool ParseParameterSetId(BitReader& bits, const ParameterSets& sets, SliceHeader& slice) {
  int id = 0;
  if (!ReadUeUpTo(bits, kPpsCount - 1, id) || !sets.pps[id]) return false;
  slice.pps = sets.pps[id];
  // Resolved for each slice, since a picture set may come before its sequence set, or stay while
  // that one is replaced. The slice groups can be checked against the frame size only now that
  // both are known.
  slice.sps = sets.sps[slice.pps->spsId];
  return slice.sps && SliceGroupsFit(slice.pps->sliceGroups, *slice.sps);
}

void ParsePictureIdentity(BitReader& bits, EngineKind engine, SliceHeader& slice) {
  const H264Sps& sps = *slice.sps;
  PictureIdentity& picture = slice.picture;
  picture.frameNum = bits.Read(sps.log2MaxFrameNum);
  if (engine == EngineKind::kFull && !sps.frameMbsOnly) {
    if (bits.ReadFlag()) picture.structure = FieldOf(bits.ReadFlag());
    slice.mbaff = sps.mbAdaptiveFrameField && picture.structure == kFrame;
  }
  if (picture.idr) picture.idrPicId = H264ReadUe(bits);

  // A single field has no second order count, so the delta is in the stream for frames only.
  const bool hasBottomDelta = slice.pps->bottomFieldPocPresent && picture.structure == kFrame;
  if (sps.pocType == 0) {
    picture.pocLsb = bits.Read(sps.log2MaxPocLsb);
    if (hasBottomDelta) picture.deltaPocBottom = H264ReadSe(bits);
  } else if (sps.pocType == 1 && !sps.deltaPocAlwaysZero) {
    picture.deltaPoc[0] = H264ReadSe(bits);
    if (hasBottomDelta) picture.deltaPoc[1] = H264ReadSe(bits);
  }
}

bool ParseRefCounts(BitReader& bits, SliceHeader& slice) {
  const bool overridden = bits.ReadFlag();
  for (int list = 0; list < slice.listCount(); ++list) {
    int lastIndex = slice.pps->defaultRefCountMinus1[list];
    // An override states a count for each list in use, and without one the picture set's counts
    // hold.
    if (overridden && !ReadUeUpTo(bits, kMaxReferences - 1, lastIndex)) return false;
    slice.refCount[list] = lastIndex + 1;
  }
  return true;
}

bool H264ParseRefPicListModification(BitReader& bits, std::vector<ListModification>& commands) {
  if (!bits.ReadFlag()) return true;
  // Fails on an unknown kind and on a 33rd command. Exactly 32 followed by the end are accepted.
  for (ListModification::Kind kind{}; ReadUeUpTo(bits, ListModification::kEnd, kind);) {
    if (kind == ListModification::kEnd) return true;
    if (commands.size() == kMaxReferences) break;
    commands.push_back({kind, H264ReadUe(bits)});
  }
  return false;
}

// The limit keeps the weighting within 16 bits.
PredWeight ParsePredWeight(BitReader& bits) {
  constexpr int kMaxWeight = 128;
  const auto weight = static_cast<int16_t>(std::clamp(H264ReadSe(bits), -kMaxWeight, kMaxWeight));
  return {weight, static_cast<int8_t>(H264ReadSe(bits))};
}

bool H264ParsePredWeightTable(BitReader& bits, SliceHeader& slice) {
  constexpr uint32_t kMaxLog2Denominator = 7;
  const bool hasChroma = slice.sps->chromaFormat != ChromaFormat::kMonochrome;
  auto& log2 = slice.weights.log2Denominator;
  if (!ReadUeUpTo(bits, kMaxLog2Denominator, log2[kY])) return false;
  if (hasChroma && !ReadUeUpTo(bits, kMaxLog2Denominator, log2[kCb])) return false;
  // Cb and Cr share one coded denominator.
  log2[kCr] = log2[kCb];

  for (int list = 0; list < slice.listCount(); ++list) {
    slice.weights.entries[list].resize(slice.refCount[list]);
    for (PredWeightTable::Entry& entry : slice.weights.entries[list]) {
      // Set first, since a clear flag leaves the entry at this weight and monochrome has no chroma
      // flags.
      for (const Component component : {kY, kCb, kCr}) entry[component] = NeutralWeight(log2[component]);
      if (bits.ReadFlag()) entry[kY] = ParsePredWeight(bits);
      if (hasChroma && bits.ReadFlag()) {
        entry[kCb] = ParsePredWeight(bits);
        entry[kCr] = ParsePredWeight(bits);
      }
    }
  }
  return true;
}

Weighting WeightingOf(SliceType type, const H264Pps& pps) {
  if (type == SliceType::kP) return pps.weightedPred ? Weighting::kExplicit : Weighting::kNone;
  if (pps.weightedBipredIdc == 1) return Weighting::kExplicit;
  // The remaining values, 0 and the reserved 3, mean no weighting.
  return pps.weightedBipredIdc == 2 ? Weighting::kImplicit : Weighting::kNone;
}

bool ParseInterFields(BitReader& bits, SliceHeader& slice) {
  // P and B slices need something to refer to, which neither an IDR picture nor a sequence without
  // reference frames offers.
  if (slice.picture.idr || slice.sps->numRefFrames == 0) return false;
  if (slice.type == SliceType::kB) slice.spatialDirect = bits.ReadFlag();
  if (!ParseRefCounts(bits, slice)) return false;
  for (int list = 0; list < slice.listCount(); ++list) {
    if (!H264ParseRefPicListModification(bits, slice.modifications[list])) return false;
  }
  slice.weighting = WeightingOf(slice.type, *slice.pps);
  return slice.weighting != Weighting::kExplicit || H264ParsePredWeightTable(bits, slice);
}

bool ParseQp(BitReader& bits, SliceHeader& slice) {
  // Neither coded term has been checked for range, so they are added in 64 bits and the sum is
  // checked. Terms of -2 and 5 give 29.
  const int64_t qp = int64_t{26} + slice.pps->picInitQpMinus26 + H264ReadSe(bits);
  slice.qp = static_cast<int>(qp);
  return qp >= 0 && qp <= kMaxQp;
}

bool ParseDeblockingControl(BitReader& bits, DeblockingControl& control) {
  constexpr int kMaxHalfOffset = 6;
  const uint32_t idc = H264ReadUe(bits);
  // An unknown value leaves the mode as it was, and the offsets are still read unless that is
  // kOff.
  if (idc <= DeblockingControl::kWithinSlice) control.mode = static_cast<DeblockingControl::Mode>(idc);
  if (control.mode == DeblockingControl::kOff) return true;
  // Alpha comes first in the stream. Offsets are coded halved: 3 means 6, and the limit of 6
  // allows 12.
  for (int8_t* offset : {&control.alphaOffset, &control.betaOffset}) {
    const int32_t half = H264ReadSe(bits);
    if (half < -kMaxHalfOffset || half > kMaxHalfOffset) return false;
    *offset = static_cast<int8_t>(2 * half);
  }
  return true;
}

uint32_t ParseSliceGroupChangeCycle(BitReader& bits, const SliceHeader& slice) {
  // The field is as wide as the largest cycle needs: 99 map units at a rate of 10 take 10 steps,
  // and 10 needs 4 bits.
  const int steps = DivideRoundingUp(slice.sps->mapUnits(), slice.pps->sliceGroups.changeRateMinus1 + 1);
  return bits.Read(std::bit_width(static_cast<unsigned>(steps)));
}

H264MmcoCommand ParseMmcoArguments(BitReader& bits, H264MmcoCommand::Operation operation) {
  using enum H264MmcoCommand::Operation;
  H264MmcoCommand command{operation};
  // kMakeLongTerm takes both arguments, the picture number first, so it stands in both conditions.
  if (operation == kUnmarkShortTerm || operation == kUnmarkLongTerm || operation == kMakeLongTerm) {
    command.picNum = H264ReadUe(bits);
  }
  if (operation == kMakeLongTerm || operation == kLimitLongTerm || operation == kCurrentLongTerm) {
    command.longTermIndex = H264ReadUe(bits);
  }
  return command;
}

}  // namespace

std::optional<RefPicMarking> H264ParseDecRefPicMarking(BitReader& bits, bool idr) {
  RefPicMarking marking;
  if (idr) {
    marking.noOutputOfPriorPics = bits.ReadFlag();
    marking.longTermReference = bits.ReadFlag();
    return marking;
  }
  marking.adaptive = bits.ReadFlag();
  if (!marking.adaptive) return marking;

  // This counts reads rather than stored commands, so a run of unknown operations ends as well.
  // 128 commands and the end still fit.
  for (size_t count = 0; count <= kMaxMmcoCommands; ++count) {
    H264MmcoCommand::Operation operation{};
    if (!ReadUeUpTo(bits, H264MmcoCommand::kCurrentLongTerm, operation)) continue;  // Unknown ones do nothing.
    if (operation == H264MmcoCommand::kEnd) return marking;
    marking.commands.push_back(ParseMmcoArguments(bits, operation));
    marking.resets |= operation == H264MmcoCommand::kReset;
  }
  return std::nullopt;
}

std::optional<SliceHeader> H264ParseSliceHeader(BitReader& bits, const NalUnit& nal, const ParameterSets& sets) {
  SliceHeader slice;
  // Set before the helpers run, because ParsePictureIdentity and ParseInterFields look at it.
  slice.picture.idr = nal.type == NalType::kIdrSlice;
  slice.picture.reference = nal.reference;
  slice.firstMb = H264ReadUe(bits);
  if (!ParseSliceType(bits, sets.engine, slice.type) || !ParseParameterSetId(bits, sets, slice)) return std::nullopt;
  const H264Pps& pps = *slice.pps;

  ParsePictureIdentity(bits, sets.engine, slice);
  if (pps.redundantPicCntPresent) slice.redundant = H264ReadUe(bits) != 0;
  const bool inter = slice.type != SliceType::kI;
  if (inter && !ParseInterFields(bits, slice)) return std::nullopt;
  if (nal.reference) {
    std::optional<RefPicMarking> marking = H264ParseDecRefPicMarking(bits, slice.picture.idr);
    if (!marking) return std::nullopt;
    slice.marking = std::move(*marking);
  }
  if (pps.cabac && inter && !ReadUeUpTo(bits, 2, slice.cabacInitIdc)) return std::nullopt;
  if (!ParseQp(bits, slice)) return std::nullopt;
  if (pps.deblockingControlPresent && !ParseDeblockingControl(bits, slice.deblocking)) return std::nullopt;
  if (pps.sliceGroups.evolving()) slice.sliceGroupChangeCycle = ParseSliceGroupChangeCycle(bits, slice);
  // The helpers do not look for the end of the data, so a header cut short is refused here,
  // whatever its fields came to hold.
  if (bits.Overrun()) return std::nullopt;
  return slice;
}

// The reader is a copy, so the caller's own stays where it was. A picture set can be accepted
// while the sequence set that it names was refused, so the marks of both count.
bool H264NamesUnservedSets(BitReader bits, const ParameterSets& sets) {
  H264ReadUe(bits);  // first_mb_in_slice
  H264ReadUe(bits);  // slice_type
  int id = 0;
  if (!ReadUeUpTo(bits, kPpsCount - 1, id)) return false;
  return sets.unservedPps[id] || (sets.pps[id] && sets.unservedSps[sets.pps[id]->spsId]);
}

}  // namespace quobrin::h264
