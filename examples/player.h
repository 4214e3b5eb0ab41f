// Drives one decoder: open, feed, fetch, drain, close.
#pragma once

#include <quobrin/quobrin.h>

#include <functional>

#include "formats.h"
#include "input.h"

namespace example {

class Player {
 public:
  // The picture is released when the sink returns.
  using Sink = std::function<void(const FrameDescriptor&)>;

  Player(const Format& format, StreamHeader header, const Settings& settings, Sink sink);
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;
  ~Player();

  // Open does this too, unless it has been done.
  QuobrinStatus Create();

  // The second form is for a record that was changed after Format::MakeOpenRecord.
  QuobrinStatus Open() { return Open(format_.MakeOpenRecord(header_, settings_)); }
  QuobrinStatus Open(const AnyOpenRecord& record);

  // These pass on the pictures that become ready, and return the decoder's last answer. A refused packet is no reason
  // to stop: the decoder goes on at the next key picture.
  QuobrinStatus Feed(const Packet& packet, uint32_t flags = 0);
  QuobrinStatus Drain();

  // The single steps of Feed: one Decode call for the packet's bytes from `offset` on, which it advances, and handing
  // the waiting pictures to the sink, which returns their number.
  QuobrinStatus Decode(const Packet& packet, size_t& offset, uint32_t flags);
  int Fetch();

  // The bits that the decode calls have set in their flags, such as kDecodeRefused.
  uint32_t reportedFlags = 0;

  const DecoderInterface& api() const { return *api_; }
  DecoderFront* decoder() const { return decoder_; }
  Settings& settings() { return settings_; }

 private:
  const Format& format_;
  StreamHeader header_;
  Packet extraBytes_;
  Settings settings_;
  Sink sink_;
  const DecoderInterface* api_ = nullptr;
  DecoderFront* decoder_ = nullptr;
};

}  // namespace example
