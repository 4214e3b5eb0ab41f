/*
 * Decodes sequence and picture parameter sets from NAL unit payloads and keeps the accepted ones
 * by id. ParameterSets hands a payload to H264ParseSps or H264ParsePps, whose helpers read the
 * fields in bitstream order through one shared reader, and Keep then stores the result as a new
 * immutable object. A parse ends in one of three ways: a set, the id of a set that needs what the
 * engine lacks, or nothing for damage. Sequence sets also decide whether the active sequence goes
 * on.
 */
#include "h264/syntax/parameter_sets.h"

#include <algorithm>
#include <iterator>

#include "h264/syntax/exp_golomb.h"

namespace quobrin::h264 {
namespace {

constexpr uint32_t kMaxLog2Minus4 = 12;
constexpr uint32_t kMaxHrdSchedules = 32;
constexpr uint32_t kMaxPocCycleLength = 255;

// Each value is coded as a difference from the one before, starting from 8 and wrapping at 256. A
// value of 0 is an escape: in the first place it asks for the default matrix, later it repeats the
// last value to the end without reading more. Differences 8, 4 and -20 give 16, 20 and then 20 for
// all the rest.
ScalingMatrix H264ParseScalingList(BitReader& bits, int list) {
  const bool large = list >= kFirst8x8List;
  ScalingMatrix matrix{};
  uint8_t last = 8;
  uint8_t next = 8;
  for (int i = 0; i < (large ? 64 : 16); ++i) {
    if (next != 0) next = static_cast<uint8_t>(last + static_cast<uint32_t>(H264ReadSe(bits)));
    if (next == 0 && i == 0) return DefaultScalingMatrix(list);
    if (next != 0) last = next;
    matrix[large ? kZigzagScan[i] : kZigZag4x4[i]] = last;
  }
  return matrix;
}

std::optional<ScalingLists> ParseScalingLists(BitReader& bits, int count) {
  if (!bits.ReadFlag()) return std::nullopt;
  ScalingLists lists;
  for (int list = 0; list < count; ++list) {
    if (bits.ReadFlag()) lists[list] = H264ParseScalingList(bits, list);
  }
  return lists;
}

std::optional<H264HrdParameters> H264ParseHrd(BitReader& bits) {
  if (!bits.ReadFlag()) return std::nullopt;
  H264HrdParameters hrd;
  int lastSchedule = 0;
  // Without a valid count the length of the schedule loop is unknown. The result is then present
  // but not valid, which makes H264ParseSeiBufferingPeriod pass over messages for this set.
  hrd.valid = ReadUeUpTo(bits, kMaxHrdSchedules - 1, lastSchedule);
  if (!hrd.valid) return hrd;

  bits.Skip(8);  // bit_rate_scale, cpb_size_scale
  for (int schedule = 0; schedule <= lastSchedule; ++schedule) {
    H264ReadUe(bits);  // bit_rate_value_minus1
    H264ReadUe(bits);  // cpb_size_value_minus1
    bits.Skip(1);      // cbr_flag
  }
  bits.Skip(5);  // initial_cpb_removal_delay_length_minus1
  // Lengths are coded less 1, so 5 bits give 1 to 32, the widths that H264ParseSeiPicTiming reads
  // with.
  hrd.cpbRemovalDelayLength = static_cast<int>(bits.Read(5)) + 1;
  hrd.dpbOutputDelayLength = static_cast<int>(bits.Read(5)) + 1;
  bits.Skip(5);  // time_offset_length
  return hrd;
}

SampleAspect ParseSampleAspect(BitReader& bits) {
  constexpr uint32_t kExtendedSar = 255;
  const uint32_t idc = bits.Read(8);
  if (idc == kExtendedSar) return {bits.Read(16), bits.Read(16)};
  if (idc >= std::size(kSampleAspectRatios)) return {};
  return {kSampleAspectRatios[idc][0], kSampleAspectRatios[idc][1]};
}

void ParseVideoSignalType(BitReader& bits, Vui& vui) {
  bits.Skip(3);  // video_format
  vui.fullRange = bits.ReadFlag();
  if (!bits.ReadFlag()) return;
  bits.Skip(16);  // colour_primaries, transfer_characteristics
  vui.matrixCoefficients = static_cast<int>(bits.Read(8));
}

void SkipUe(BitReader& bits, int count) {
  while (count-- > 0) H264ReadUe(bits);
}

// Some encoders cut the VUI short, so running out of data only loses the field that could refuse the stream.
Vui H264ParseVui(BitReader& bits) {
  Vui vui;
  if (bits.ReadFlag()) vui.sampleAspect = ParseSampleAspect(bits);
  if (bits.ReadFlag()) bits.Skip(1);  // overscan_appropriate_flag
  if (bits.ReadFlag()) ParseVideoSignalType(bits, vui);
  if (bits.ReadFlag()) SkipUe(bits, 2);  // Chroma sample locations.
  vui.hasTiming = bits.ReadFlag();
  if (vui.hasTiming) {
    vui.numUnitsInTick = bits.Read(32);
    // Raising 0 to 1 keeps timeScale usable as a divisor.
    vui.timeScale = std::max(bits.Read(32), 1U);
    vui.fixedFrameRate = bits.ReadFlag();
  }
  vui.nalHrd = H264ParseHrd(bits);
  vui.vclHrd = H264ParseHrd(bits);
  if (vui.nalHrd || vui.vclHrd) bits.Skip(1);  // low_delay_hrd_flag
  vui.picStructPresent = bits.ReadFlag();
  if (bits.ReadFlag()) {
    bits.Skip(1);     // motion_vectors_over_pic_boundaries_flag
    SkipUe(bits, 5);  // Limits of sizes and vectors, and num_reorder_frames.
    const uint32_t frames = H264ReadUe(bits);
    if (!bits.Overrun()) vui.maxDecFrameBuffering = frames;
  }
  return vui;
}

// Returns whether the engine takes the profile.
bool ParseProfileAndLevel(BitReader& bits, EngineKind engine, H264Sps& sps) {
  sps.profileIdc = static_cast<int>(bits.Read(8));
  for (bool& flag : sps.constraintSet) flag = bits.ReadFlag();
  // Kept outside SequenceFormat, so a change of this flag alone is not a new sequence to
  // H264SpsEquals.
  sps.constraintSet3 = bits.ReadFlag();
  bits.Skip(4);
  sps.levelIdc = static_cast<int>(bits.Read(8));
  // The result only notes a refusal. H264ParseSps still reads the id that follows these fields, so
  // that it can report which set is unserved.
  if (engine == EngineKind::kBaseline) return sps.profileIdc == kProfileBaseline;
  return std::ranges::count(std::array{kProfileBaseline, kProfileMain, kProfileExtended, kProfileHigh, kProfileHigh422},
                            sps.profileIdc) != 0;
}

// 4:4:4 and deeper samples are valid, but not served.
std::optional<bool> ParseHighProfileFields(BitReader& bits, H264Sps& sps) {
  constexpr uint32_t k444 = 3;
  uint32_t chromaFormat = 0;
  if (!ReadUeUpTo(bits, k444, chromaFormat)) return std::nullopt;
  const uint32_t extraLumaBits = H264ReadUe(bits);
  const uint32_t extraChromaBits = H264ReadUe(bits);
  // Refusing 4:4:4 here also makes kScalingListCount right below, since that format has more
  // lists.
  if (chromaFormat == k444 || extraLumaBits != 0 || extraChromaBits != 0) return false;
  sps.chromaFormat = static_cast<ChromaFormat>(chromaFormat);
  bits.Skip(1);  // qpprime_y_zero_transform_bypass_flag
  sps.scalingLists = ParseScalingLists(bits, kScalingListCount);
  return true;
}

bool ParseLog2Minus4(BitReader& bits, int& log2) {
  const bool valid = ReadUeUpTo(bits, kMaxLog2Minus4, log2);
  log2 += 4;
  return valid;
}

bool ParsePocFields(BitReader& bits, H264Sps& sps) {
  if (!ReadUeUpTo(bits, 2, sps.pocType)) return false;
  if (sps.pocType == 0) return ParseLog2Minus4(bits, sps.log2MaxPocLsb);
  if (sps.pocType == 2) return true;

  sps.deltaPocAlwaysZero = bits.ReadFlag();
  sps.offsetForNonRefPic = H264ReadSe(bits);
  sps.offsetForTopToBottomField = H264ReadSe(bits);
  size_t cycleLength = 0;
  // The limit also bounds the resize, so a damaged count cannot ask for a huge vector.
  if (!ReadUeUpTo(bits, kMaxPocCycleLength, cycleLength)) return false;
  sps.offsetForRefFrame.resize(cycleLength);
  for (int32_t& offset : sps.offsetForRefFrame) offset = H264ReadSe(bits);
  return true;
}

// Both sizes are coded less 1 and limited one by one. Their product is checked in H264ParseSps,
// once frame_mbs_only_flag tells how many macroblock rows a map unit covers.
bool ParseFrameSize(BitReader& bits, H264Sps& sps) {
  if (!ReadUeUpTo(bits, kMaxFrameMbs - 1, sps.widthInMbs)) return false;
  if (!ReadUeUpTo(bits, kMaxFrameMbs - 1, sps.heightInMapUnits)) return false;
  ++sps.widthInMbs;
  ++sps.heightInMapUnits;
  sps.frameMbsOnly = bits.ReadFlag();
  // The second flag is in the stream only if frame_mbs_only_flag is clear, so it must stay unread
  // otherwise.
  sps.mbAdaptiveFrameField = !sps.frameMbsOnly && bits.ReadFlag();
  return true;
}

bool ParseExplicitMap(BitReader& bits, SliceGroups& groups) {
  size_t lastUnit = 0;
  if (!ReadUeUpTo(bits, kMaxFrameMbs - 1, lastUnit)) return false;
  groups.explicitMap.resize(lastUnit + 1);
  // Ids take just the bits that the highest one needs: 3 groups have ids up to 2, so 2 bits.
  // ParseSliceGroups comes here with two groups or more, so the width is at least 1.
  const int idBits = std::bit_width(static_cast<unsigned>(groups.count - 1));
  for (uint8_t& group : groups.explicitMap) group = static_cast<uint8_t>(bits.Read(idBits));
  return true;
}

bool ParseSliceGroups(BitReader& bits, SliceGroups& groups) {
  if (!ReadUeUpTo(bits, kMaxSliceGroups - 1, groups.count)) return false;
  // Coded less 1, so 0 means one group, which has no further fields. The others keep their
  // defaults, which SliceGroupsFit accepts.
  if (++groups.count == 1) return true;
  if (!ReadUeUpTo(bits, static_cast<uint32_t>(SliceGroupMapType::kExplicit), groups.type)) return false;

  switch (groups.type) {
    case SliceGroupMapType::kInterleaved:
      return std::all_of(groups.runLengthMinus1.begin(), groups.runLengthMinus1.begin() + groups.count,
                         [&](int& run) { return ReadUeUpTo(bits, kMaxFrameMbs - 1, run); });
    case SliceGroupMapType::kDispersed:
      return true;
    case SliceGroupMapType::kForeground:
      // The last group is the background and has no rectangle. Corners are stored unchecked, and
      // FillForeground brings them inside the map.
      for (int group = 0; group < groups.count - 1; ++group) {
        groups.topLeft[group] = H264ReadUe(bits);
        groups.bottomRight[group] = H264ReadUe(bits);
      }
      return true;
    case SliceGroupMapType::kExplicit:
      return ParseExplicitMap(bits, groups);
    default:
      groups.changeDirection = bits.ReadFlag();
      return ReadUeUpTo(bits, kMaxFrameMbs - 1, groups.changeRateMinus1);
  }
}

}  // namespace

const ScalingMatrix& DefaultScalingMatrix(int list) {
  if (list < kFirst8x8List) return list < kFirstInterList ? kDefaultScaling4x4Intra : kDefaultScaling4x4Inter;
  return list == kFirst8x8List ? kDefaultScaling8x8Intra : kDefaultScaling8x8Inter;
}

ParsedSet<H264Sps> H264ParseSps(ByteSpan payload, EngineKind engine) {
  BitReader bits(payload);
  H264Sps sps;
  const bool servedProfile = ParseProfileAndLevel(bits, engine, sps);
  if (!ReadUeUpTo(bits, kSpsCount - 1, sps.id)) return {};
  if (!servedProfile) return {.unserved = sps.id};
  if (sps.profileIdc >= kProfileHigh) {
    const std::optional<bool> served = ParseHighProfileFields(bits, sps);
    if (!served) return {};
    if (!*served) return {.unserved = sps.id};
  }
  if (!ParseLog2Minus4(bits, sps.log2MaxFrameNum) || !ParsePocFields(bits, sps)) return {};
  if (!ReadUeUpTo(bits, kMaxDpbFrames, sps.numRefFrames)) return {};
  sps.gapsAllowed = bits.ReadFlag();
  if (!ParseFrameSize(bits, sps)) return {};
  sps.direct8x8Inference = bits.ReadFlag();
  // Braces evaluate from left to right, so the offsets are read as left, right, top and bottom.
  if (bits.ReadFlag()) sps.crop = CropOffsets{H264ReadUe(bits), H264ReadUe(bits), H264ReadUe(bits), H264ReadUe(bits)};
  sps.hasVui = bits.ReadFlag();
  // Checked before the VUI, since a set that is whole up to here stays usable if its VUI is cut
  // short.
  if (bits.Overrun()) return {};
  // In 64 bits, since sizes at their limits give 36864 * 73728, over 2.7 billion, which an int
  // cannot hold. Once this passes, frameMbs() and mapUnits() fit an int.
  if (int64_t{sps.widthInMbs} * sps.heightInMbs() > kMaxFrameMbs) return {.unserved = sps.id};
  if (sps.hasVui) sps.vui = H264ParseVui(bits);
  return {.set = std::move(sps)};
}

ParsedSet<H264Pps> H264ParsePps(ByteSpan payload, EngineKind engine) {
  BitReader bits(payload);
  H264Pps pps;
  if (!ReadUeUpTo(bits, kPpsCount - 1, pps.id) || !ReadUeUpTo(bits, kSpsCount - 1, pps.spsId)) return {};
  pps.cabac = bits.ReadFlag();
  pps.bottomFieldPocPresent = bits.ReadFlag();
  if (!ParseSliceGroups(bits, pps.sliceGroups)) return {};
  // Decided before the later fields are read, so such a set counts as unserved even if its end is
  // damaged.
  if (engine == EngineKind::kBaseline && (pps.cabac || pps.sliceGroups.count > 1)) return {.unserved = pps.id};

  for (int& count : pps.defaultRefCountMinus1) {
    if (!ReadUeUpTo(bits, kMaxReferences - 1, count)) return {};
  }
  // The flag comes first so that both engines consume its bit. With the operands swapped, Baseline
  // would read the later fields one bit early.
  pps.weightedPred = bits.ReadFlag() && engine == EngineKind::kFull;
  pps.weightedBipredIdc = static_cast<int>(bits.Read(2));
  pps.picInitQpMinus26 = H264ReadSe(bits);
  H264ReadSe(bits);  // pic_init_qs_minus26
  // Cr takes the offset of Cb unless the extension below states its own.
  pps.chromaQpOffset.fill(static_cast<int8_t>(H264ReadSe(bits)));
  pps.deblockingControlPresent = bits.ReadFlag();
  pps.constrainedIntraPred = bits.ReadFlag();
  pps.redundantPicCntPresent = bits.ReadFlag();
  if (bits.Overrun()) return {};

  if (engine == EngineKind::kFull && H264MoreRbspData(bits)) {
    pps.transform8x8Mode = bits.ReadFlag();
    pps.scalingLists = ParseScalingLists(bits, pps.transform8x8Mode ? kScalingListCount : kFirst8x8List);
    pps.chromaQpOffset[1] = static_cast<int8_t>(H264ReadSe(bits));
  }
  return {.set = std::move(pps)};
}

namespace {

// Puts a set in its slot, and notes whether the latest set of its id asked for what the engine lacks. None for damage.
template <typename Set, size_t kCount>
const std::shared_ptr<const Set>* Keep(ParsedSet<Set> parsed, std::bitset<kCount>& unserved,
                                       std::array<std::shared_ptr<const Set>, kCount>& slots) {
  if (parsed.unserved) unserved.set(*parsed.unserved);
  if (!parsed.set) return nullptr;
  unserved.reset(parsed.set->id);
  auto& slot = slots[parsed.set->id];
  // A new object, not an overwrite, so holders of the old set keep it unchanged.
  slot = std::make_shared<const Set>(std::move(*parsed.set));
  return &slot;
}

}  // namespace

const H264Sps* ParameterSets::H264HandleSps(ByteSpan payload) {
  const std::shared_ptr<const H264Sps>* const slot = Keep(H264ParseSps(payload, engine), unservedSps, sps);
  if (!slot) return nullptr;
  // A repeat in the same format becomes the active set, so it can bring other scaling lists or VUI
  // values without a new sequence. A difference in SequenceFormat, such as another width, leaves
  // no active set. Sets with other ids do not touch it.
  if (activeSps && activeSps->id == (*slot)->id) activeSps = H264SpsEquals(**slot, *activeSps) ? *slot : nullptr;
  return slot->get();
}

// The sequence set that it names may not have come yet, so nothing is checked against it here.
// ParseParameterSetId does that for each slice.
const H264Pps* ParameterSets::H264HandlePps(ByteSpan payload) {
  const std::shared_ptr<const H264Pps>* const slot = Keep(H264ParsePps(payload, engine), unservedPps, pps);
  return slot ? slot->get() : nullptr;
}

}  // namespace quobrin::h264
