// The example host's player, with what a test needs around it.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string_view>

#include "common/host_callbacks.h"
#include "common/status.h"
#include "player.h"
#include "support/clip.h"
#include "support/picture.h"

namespace quobrin::test {

using example::Settings;

// Collects copies of the pictures that it fetches.
class TestHost : public example::Player {
 public:
  using Decide = std::function<FrameDecision(FrameClass, const MediaTimestamp&)>;

  // `format` is a name that the example host knows. The decoder is not opened yet.
  explicit TestHost(std::string_view format, const example::StreamHeader& header = {}, const Settings& settings = {});

  // Call it before Open.
  void SetDecide(Decide decide);

  // The record that Open() would use, to change and pass to Open(record).
  example::AnyOpenRecord MakeOpenRecord() { return format_.MakeOpenRecord(header_, settings()); }

  // Feeds the packets, drains, and returns all the pictures fetched so far.
  const Pictures& Play(std::span<const Packet> packets);
  // The same through DecodeFromSource. Expects DEC_E_END_OF_DATA in the end.
  const Pictures& Pull(std::span<const Packet> packets);

  // One Decode call for a whole packet, without fetching.
  Status DecodeOnly(const Packet& packet, uint32_t flags = 0);

  // Fetches the next picture and keeps it until Release.
  std::optional<Picture> Hold();
  Status Release(const Picture& held) { return api().ReleaseFrame(decoder(), &held.frame); }

  Status Flush(FlushFlags flags = 0) { return api().Flush(decoder(), flags); }

  template <typename Record>
  Status GetInfo(uint32_t id, Record& record) {
    uint32_t written = 0;
    return api().GetInfo(decoder(), id, &record, sizeof record, &written);
  }

  template <typename Record>
  Status SetParam(uint32_t id, const Record& record) {
    return api().SetParam(decoder(), id, &record, sizeof record);
  }

  Pictures pictures;

 private:
  const example::Format& format_;
  example::StreamHeader header_;
  Decide decide_;
};

// Opens, plays and closes. A decoder that does not open fails the test.
Pictures DecodeClip(std::string_view format, const Clip& clip, const Settings& settings = {});

}  // namespace quobrin::test
