/*
 * Feeds samples through the NAL unit collector, and gathers parameter sets, the latest slice's
 * sequence set and a count of fields. Examine drives ProbeNal, which parses slices against the
 * sets that earlier units have stored, so units must come in stream order. DescribeSequence and
 * ProfileName keep no state, and turn a sequence set, or null, into a record and a name.
 */
#include "h264/probe.h"

#include "h264/mb_info.h"

namespace quobrin::h264 {

void Prober::Examine(ByteSpan sample, uint32_t& examined) {
  // The collector is reset only once a unit is complete, so a partial one can carry over to the
  // next call.
  while (collector_.H264ExtractNalUnit(sample, examined)) {
    ProbeNal(collector_.unit());
    collector_.H264ResetNalUnit();
  }
}

const H264Sps* Prober::H264ProbeGetSps() const {
  const H264Sps* found = sets_.activeSps.get();
  for (int id = kSpsCount - 1; id >= 0 && !found; --id) found = sets_.sps[id].get();
  return found;
}

void Prober::ProbeNal(const NalUnit& nal) {
  if (nal.type == NalType::kSps) sets_.H264HandleSps(nal.payload);
  if (nal.type == NalType::kPps) sets_.H264HandlePps(nal.payload);
  if (nal.type != NalType::kSlice && nal.type != NalType::kIdrSlice && nal.type != NalType::kPartitionA) return;

  BitReader bits(nal.payload);
  const std::optional<SliceHeader> slice = H264ParseSliceHeader(bits, nal, sets_);
  if (!slice) return;
  sets_.activeSps = slice->sps;
  // `picture_` keeps the first slice of the picture, and later slices of the same picture add
  // nothing to the count.
  if (picture_ && !H264IsFirstSliceOfPicture(*slice, *picture_)) return;
  picture_.emplace(*slice);
  fields_ += slice->picture.structure == kFrame ? 2 : 1;
}

void DescribeSequence(const H264Sps* sps, StreamInfo& info) {
  constexpr uint32_t kDecoderCode = 5;
  const bool timed = sps && sps->vui.hasTiming;
  info.size = sizeof(H264StreamInfo);
  info.width = sps ? kMbSize * sps->widthInMbs : 0;
  info.height = sps ? kMbSize * sps->heightInMbs() : 0;
  info.decoderCode = kDecoderCode;
  info.frameRateNumerator = timed ? sps->vui.timeScale : 0;
  // A tick lasts one field: a time scale of 50 with 1 unit per tick gives 50 / 2, or 25 frames a
  // second.
  info.frameRateDenominator = timed ? 2 * sps->vui.numUnitsInTick : 1;
}

// Only the profiles that the parser accepts can occur.
const char* ProfileName(const H264Sps* sps) {
  if (!sps) return "Unknown Profile";
  const int profile = sps->profileIdc;
  const auto [obeysBaseline, obeysMain, obeysExtended] = sps->constraintSet;
  // The order of the tests matters. Constrained Baseline would also pass the next one, and a High
  // stream that is flagged as obeying Main is named Main.
  if (profile == kProfileBaseline && obeysBaseline && obeysMain) return "Constrained Baseline Profile";
  if (profile == kProfileBaseline || obeysBaseline) return "Baseline Profile";
  if (profile == kProfileMain || obeysMain) return "Main Profile";
  if (profile == kProfileExtended || obeysExtended) return "Extend Profile";
  if (profile == kProfileHigh) return sps->constraintSet3 ? "High 10 Intra Profile" : "High Profile";
  return sps->constraintSet3 ? "High 422 Intra Profile" : "High 422 Profile";
}

}  // namespace quobrin::h264
