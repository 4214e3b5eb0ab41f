/*
 * Drives a decoder through the example host's player and gathers copies of the pictures it
 * fetches. Play pushes packets in, while Pull lets the decoder ask for them through
 * PacketSource::Read. Both return the host's own list, which grows from call to call.
 */
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace quobrin::test {
namespace {

// Delivers packets to DecodeFromSource, each in as many reads as it takes.
struct PacketSource {
  // Returns 1 when no packets are left, which Pull expects to see as DEC_E_END_OF_DATA.
  static Status Read(void* context, uint8_t* buffer, uint32_t capacity, uint32_t* bytesRead,
                     ReadDescriptor* descriptor) {
    auto& source = *static_cast<PacketSource*>(context);
    descriptor->scaleMode = source.scaleMode;
    *bytesRead = 0;
    if (source.packets.empty()) return 1;

    const Packet& packet = source.packets.front();
    descriptor->timestamp = {};
    // Only the first read of a packet carries its time, and negative milliseconds mean that it has
    // none.
    if (packet.milliseconds >= 0 && source.offset == 0) {
      descriptor->timestamp = {.present = 1, .timeScale = 1000, .time = static_cast<uint64_t>(packet.milliseconds)};
    }
    *bytesRead = static_cast<uint32_t>(std::min<size_t>(capacity, packet.bytes.size() - source.offset));
    std::copy_n(packet.bytes.data() + source.offset, *bytesRead, buffer);
    source.offset += *bytesRead;
    // Assigning a fresh source also sets the offset back to 0. An empty packet gives one read of 0
    // bytes and is then done.
    if (source.offset == packet.bytes.size()) source = {source.packets.subspan(1), source.scaleMode};
    return S_OK;
  }

  std::span<const Packet> packets;
  DecodeScaleMode scaleMode;
  size_t offset = 0;
};

}  // namespace

TestHost::TestHost(std::string_view format, const example::StreamHeader& header, const Settings& settings)
    : Player(*example::FindFormat(format), header, settings,
             [this](const FrameDescriptor& frame) { pictures.emplace_back(frame); }),
      format_(*example::FindFormat(format)),
      header_(header) {}

// The settings keep a pointer to decide_, so the host must stay at its address. A lambda without
// captures converts to a plain function pointer, and the std::function reaches it as the context.
void TestHost::SetDecide(Decide decide) {
  decide_ = std::move(decide);
  settings().decisionContext = &decide_;
  settings().decideFrame = [](void* context, FrameClass frameClass, const MediaTimestamp* timestamp, uint32_t* skip,
                              uint32_t* level) {
    const FrameDecision decision = (*static_cast<Decide*>(context))(frameClass, *timestamp);
    *skip = decision.skip;
    *level = decision.level;
    return decision.status;
  };
}

const Pictures& TestHost::Play(std::span<const Packet> packets) {
  for (const Packet& packet : packets) Feed(packet);
  Drain();
  return pictures;
}

const Pictures& TestHost::Pull(std::span<const Packet> packets) {
  PacketSource source{packets, settings().scaleMode};
  const SourceRecord record{
      .size = sizeof record, .context = &source, .read = PacketSource::Read, .scaleMode = source.scaleMode};
  Status status = DEC_E_NO_FREE_FRAME;
  // A full pool ends the call early, and the next call goes on where `source` stopped. The first
  // fruitless turn retries at once, later ones sleep 1 ms, and 5000 in a row give up after about
  // five seconds.
  for (int idle = 0; status == DEC_E_NO_FREE_FRAME && idle < 5000;) {
    uint32_t dropped = 0;
    uint32_t flags = 0;
    status = api().DecodeFromSource(decoder(), &record, nullptr, &dropped, &flags);
    reportedFlags |= flags;
    idle = Fetch() > 0 ? 0 : idle + 1;
    if (idle > 1) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(status, DEC_E_END_OF_DATA);
  return pictures;
}

Status TestHost::DecodeOnly(const Packet& packet, uint32_t flags) {
  // The offset is dropped afterwards, so a repeated call offers the whole packet again.
  size_t offset = 0;
  return Decode(packet, offset, flags);
}

std::optional<Picture> TestHost::Hold() {
  FrameDescriptor frame{};
  if (api().GetFrame(decoder(), 1, &frame) != S_OK) return std::nullopt;
  // Copies the samples but does not release the frame; the descriptor kept in the copy is what
  // Release hands back.
  return Picture(frame);
}

Pictures DecodeClip(std::string_view format, const Clip& clip, const Settings& settings) {
  TestHost host(format, clip.header, settings);
  const Status status = host.Open();
  EXPECT_EQ(status, S_OK) << format;
  // The conditional makes a copy of the host's list, so the result outlives the host.
  return status == S_OK ? host.Play(clip.packets) : Pictures();
}

}  // namespace quobrin::test
