/*
 * Walks the messages of an SEI unit and leaves in SeiState what later pictures need. H264ParseSei
 * splits the unit by type and size, and ParseMessage gives each body its own reader, so a damaged
 * body cannot shift the messages after it. For pic_timing only the bytes are kept, until
 * H264TakeSeiTiming reads them with the sequence set of the picture.
 */
#include "h264/syntax/sei.h"

#include <algorithm>
#include <utility>

#include "h264/syntax/exp_golomb.h"
#include "h264/syntax/slice_header.h"

namespace quobrin::h264 {
namespace {

enum PayloadType : size_t { kBufferingPeriod = 0, kPicTiming = 1, kRecoveryPoint = 6, kDecRefPicMarkingRepetition = 7 };

// Types and sizes are sums of bytes, of which all but the last are 255.
std::optional<size_t> TakeByteSum(ByteSpan& data) {
  // Bytes 255, 255 and 4 give 514. Data that ends before a byte below 255 gives none.
  for (size_t sum = 0; !data.empty();) {
    const uint8_t byte = data.front();
    data = data.subspan(1);
    sum += byte;
    if (byte != UINT8_MAX) return sum;
  }
  return std::nullopt;
}

void H264ParseSeiBufferingPeriod(BitReader& bits, const ParameterSets& sets, SeiState& state) {
  int id = 0;
  if (!ReadUeUpTo(bits, kSpsCount - 1, id) || !sets.sps[id]) return;
  const Vui& vui = sets.sps[id]->vui;
  if ((vui.nalHrd && !vui.nalHrd->valid) || (vui.vclHrd && !vui.vclHrd->valid)) return;
  state.bufferingPeriod[id] = true;
}

void H264ParseSeiPicTiming(BitReader& bits, const Vui& vui, SeiTiming& timing) {
  // The NAL parameters win if both are there. Without either, the message has no delays and starts
  // with pic_struct.
  if (const auto& hrd = vui.nalHrd ? vui.nalHrd : vui.vclHrd) {
    timing.cpbRemovalDelay = bits.Read(hrd->cpbRemovalDelayLength);
    bits.Skip(hrd->dpbOutputDelayLength);
  }
  if (vui.picStructPresent) timing.picStruct = static_cast<int>(bits.Read(4));
}

PicTimingBytes KeepPicTiming(ByteSpan payload) {
  PicTimingBytes kept;
  // Two delays of up to 32 bits and 4 bits of pic_struct make 68 bits, so 9 bytes hold what is
  // read later.
  kept.size = std::min(payload.size(), kept.bytes.size());
  std::copy_n(payload.begin(), kept.size, kept.bytes.begin());
  return kept;
}

void H264ParseSeiDecRefPicMarkingRepetition(BitReader& bits, const H264Sps& sps, SeiState& state) {
  const bool idr = bits.ReadFlag();
  H264ReadUe(bits);                                        // original_frame_num
  if (!sps.frameMbsOnly && bits.ReadFlag()) bits.Skip(1);  // Which field.
  // Read as in a slice header, but only the output flag is kept and the repeated commands are
  // dropped.
  const std::optional<RefPicMarking> marking = H264ParseDecRefPicMarking(bits, idr);
  state.noOutputOfPriorPics = marking && marking->noOutputOfPriorPics;
}

void ParseMessage(size_t type, ByteSpan payload, const ParameterSets& sets, SeiState& state) {
  const H264Sps* const active = sets.activeSps.get();
  BitReader bits(payload);
  if (type == kBufferingPeriod) H264ParseSeiBufferingPeriod(bits, sets, state);
  if (type == kPicTiming) state.picTiming = KeepPicTiming(payload);
  if (type == kRecoveryPoint) state.recoveryFrameCount = H264ReadUe(bits);
  if (type == kDecRefPicMarkingRepetition && active) H264ParseSeiDecRefPicMarkingRepetition(bits, *active, state);
}

}  // namespace

void H264ParseSei(ByteSpan payload, const ParameterSets& sets, SeiState& state) {
  constexpr uint8_t kTrailingBits = 0x80;
  do {
    const std::optional<size_t> type = TakeByteSum(payload);
    const std::optional<size_t> size = TakeByteSum(payload);
    // Messages before the bad one have already taken effect.
    if (!type || !size || *size > payload.size()) return;
    ParseMessage(*type, payload.first(*size), sets, state);
    payload = payload.subspan(*size);
  } while (!payload.empty() && payload.front() != kTrailingBits);
}

SeiTiming H264TakeSeiTiming(SeiState& state, const H264Sps& sps) {
  // Only the flag of this set's id is taken. Those of other ids wait for their own pictures.
  SeiTiming timing = {.bufferingPeriod = std::exchange(state.bufferingPeriod[sps.id], false)};
  if (const std::optional<PicTimingBytes> kept = std::exchange(state.picTiming, std::nullopt)) {
    BitReader bits(ByteSpan(kept->bytes).first(kept->size));
    H264ParseSeiPicTiming(bits, sps.vui, timing);
  }
  return timing;
}

}  // namespace quobrin::h264
