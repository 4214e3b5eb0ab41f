#include "mpeg4/vop.h"

#include "mpeg4/b_macroblock.h"
#include "mpeg4/macroblock.h"
#include "mpeg4/partitions.h"
#include "mpeg4/vop_state.h"

namespace quobrin::mpeg4 {
namespace {

bool SkipResyncMarker(BitReader& bits, const VopState& state) {
  const int length = ResyncMarkerLength(state.vop.header.type, state.packet);
  return bits.Read(length) == 1;
}

// If stuffing and a resync marker come next, passes over them.
QUOBRIN_ALWAYS_INLINE bool Mpeg4CheckResyncMarker(VopState& state) {
  // However long the stuffing is, the second eight bits are zeros of the marker.
  if ((state.bits.Peek(16) & 0xFF) != 0) [[likely]]
    return false;
  BitReader ahead = state.bits;
  const int stuffing = ahead.BitsToByteBoundary() == 0 ? 8 : ahead.BitsToByteBoundary();
  if (ahead.Read(stuffing) != (1u << (stuffing - 1)) - 1 || !SkipResyncMarker(ahead, state)) return false;
  state.bits = ahead;
  return true;
}

// Reads the header after a resync marker, and fills the gap to the packet's first macroblock. In a B-VOP a gap need not
// be damage: the packet before may end in skipped macroblocks, which take no bits and look just like concealed ones.
bool StartPacket(VopState& state) {
  const auto packet = Mpeg4ParseVideoPacketHeader(state.bits, state.vop.layer, state.vop.header, state.packet);
  if (!packet) return false;
  state.builder.ConcealUpTo(packet->firstMacroblock);
  state.packet = *packet;
  state.packet.firstMacroblock = state.builder.position().index;
  return true;
}

template <typename Decoder>
void DecodeMacroblocks(VopState& state) {
  Decoder decoder(state);
  bool damaged = false;
  while (!state.builder.done()) {
    if (Mpeg4CheckResyncMarker(state)) {
      if (damaged) state.builder.ConcealUpTo(state.builder.position().index + 1);
      if (!StartPacket(state)) return;
      decoder.StartPacket();
      damaged = false;
      continue;
    }
    if (damaged) return;
    const Outcome outcome = decoder.Decode();
    damaged = outcome == Outcome::kFailed || state.bits.Overrun();
    if (damaged && !state.vop.layer.resyncMarkers) return;
    if (!damaged && outcome == Outcome::kDecoded) state.builder.Advance();
  }
}

void Mpeg4DecodePartitionedVop(VopState& state) {
  constexpr uint32_t kStuffingByte = 0x7F;
  BitReader& bits = state.bits;
  do {
    if (!state.builder.done()) DecodePartitionedPacket(state);
    bits.Skip(bits.BitsToByteBoundary() == 0 && bits.Peek(8) == kStuffingByte ? 8 : bits.BitsToByteBoundary());
  } while (!state.builder.done() && SkipResyncMarker(bits, state) && StartPacket(state));
}

}  // namespace

void DecodeVop(const Vop& vop) {
  VopState state(vop);
  if (vop.header.type == VopType::kB) {
    DecodeMacroblocks<BMacroblockDecoder>(state);
  } else if (vop.layer.dataPartitioned) {
    Mpeg4DecodePartitionedVop(state);
  } else {
    DecodeMacroblocks<MacroblockDecoder>(state);
  }
  state.builder.ConcealUpTo(vop.layer.mbCount());
  vop.picture->rowsDone.Publish(Progress::kComplete);
}

}  // namespace quobrin::mpeg4
