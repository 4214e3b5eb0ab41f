/*
 * Drives one decoder through its life: create, open, feed, drain, close and release. Feed
 * alternates between Decode, which hands over the bytes still unread, and Fetch, which passes
 * finished pictures to the sink and releases them, so that a decoder without a free frame gets
 * room to go on. Open has to succeed before Feed or Drain, since both call through the interface
 * that Create obtains.
 */
#include "player.h"

#include <chrono>
#include <span>
#include <thread>
#include <utility>

namespace example {
namespace {

// A RealVideo packet opens with one byte n - 1 and n entries. Returns the table's size in bytes.
size_t ReadSegmentTable(std::span<const uint8_t> packet, RealVideoDecodeInput& input) {
  const size_t tableSize = packet.empty() ? 1 : 1 + (packet[0] + 1) * sizeof(RealVideoSegment);
  // A packet too short for its table, or the empty one of a drain, leaves no data to decode, and
  // the single segment that Decode has set stays in force.
  if (tableSize > packet.size()) return packet.size();
  input.lastSegment = packet[0];
  for (size_t i = 0; i <= input.lastSegment; ++i) {
    const uint8_t* entry = &packet[1 + i * sizeof(RealVideoSegment)];
    input.segments[i] = {LittleEndian(entry, 4), LittleEndian(entry + 4, 4)};
  }
  return tableSize;
}

}  // namespace

// `extraBytes_` copies from `header_` because the parameter has been moved from; `header_` must
// therefore be declared before it in the class.
Player::Player(const Format& format, StreamHeader header, const Settings& settings, Sink sink)
    : format_(format),
      header_(std::move(header)),
      extraBytes_{header_.extraBytes},
      settings_(settings),
      sink_(std::move(sink)) {}

Player::~Player() {
  if (!decoder_) return;
  api_->Close(decoder_);
  while (api_->Release(decoder_) > 0) {
  }
}

QuobrinStatus Player::Create() {
  const QuobrinStatus status = GetDllInterface(format_.identifier, &api_);
  return status == S_OK ? api_->Create(&decoder_, 0) : status;
}

QuobrinStatus Player::Open(const AnyOpenRecord& record) {
  QuobrinStatus status = decoder_ ? S_OK : Create();
  if (status == S_OK) status = api_->Open(decoder_, &record.common);
  if (status == S_OK && format_.feeding == Feeding::kByteStream && !extraBytes_.bytes.empty()) Feed(extraBytes_);
  return status;
}

QuobrinStatus Player::Feed(const Packet& packet, uint32_t flags) {
  // Workers may need a moment before the picture that would make room can be fetched.
  constexpr auto kPause = std::chrono::microseconds(100);
  constexpr int kMaxPauses = 20000;

  size_t offset = 0;
  for (int pauses = 0;;) {
    const size_t before = offset;
    const QuobrinStatus status = Decode(packet, offset, flags);
    const bool progressed = Fetch() > 0 || offset > before;
    if (status != DEC_E_NO_FREE_FRAME && (status != S_OK || offset == packet.bytes.size())) return status;

    pauses = progressed ? 0 : pauses + 1;
    // The first round without progress is repeated at once. With one thread a second one ends the
    // call; with more, workers may still free a frame, and 20000 pauses of 100 microseconds give
    // them about two seconds.
    if (pauses > (settings_.threads > 1 ? kMaxPauses : 1)) return status;
    if (pauses > 1) std::this_thread::sleep_for(kPause);
  }
}

QuobrinStatus Player::Drain() { return format_.feeding == Feeding::kFrames ? S_OK : Feed({}, kInputEndOfStream); }

QuobrinStatus Player::Decode(const Packet& packet, size_t& offset, uint32_t flags) {
  RealVideoDecodeInput input = {{.size = sizeof(DecodeInput), .flags = flags, .scaleMode = settings_.scaleMode}};
  if (packet.milliseconds >= 0) {
    input.common.timestamp = {.present = 1, .timeScale = 1000, .time = static_cast<uint64_t>(packet.milliseconds)};
  }
  size_t start = offset;
  RealVideoSegment segments[256];
  if (format_.feeding == Feeding::kSegments) {
    input.common.size = sizeof input;
    input.segments = segments;
    segments[0] = {.valid = 1, .offset = 0};  // An H.263 picture is a single segment.
    start = header_.fourcc == "H263" ? 0 : ReadSegmentTable(packet.bytes, input);
  }

  const auto data = std::span(packet.bytes).subspan(start);
  uint32_t consumed = 0;
  uint32_t dropped = 0;
  uint32_t reported = 0;
  const QuobrinStatus status = api_->Decode(decoder_, &input.common, data.data(), static_cast<uint32_t>(data.size()),
                                            &consumed, nullptr, &dropped, &reported);
  reportedFlags |= reported;
  // A success that consumes nothing still moves past the segment table. After a failure that
  // consumes nothing `offset` stays, so Feed does not take the table for progress.
  if (consumed > 0 || status == S_OK) offset = start + consumed;
  return status;
}

int Player::Fetch() {
  int count = 0;
  for (FrameDescriptor frame{}; api_->GetFrame(decoder_, 1, &frame) == S_OK; frame = {}, ++count) {
    // The sink has to copy what it wants to keep, since the frame is released as soon as it
    // returns.
    sink_(frame);
    api_->ReleaseFrame(decoder_, &frame);
  }
  return count;
}

}  // namespace example
