// The times of VOPs: their distances for direct mode, and the timestamps that the host's input does not give.
#pragma once

#include <cstdint>
#include <optional>

#include "common/media_time.h"
#include "mpeg4/headers.h"
#include "quobrin/records.h"

namespace quobrin::mpeg4 {

// From the forward reference to a B-VOP and to its backward reference. Small enough to multiply by any vector.
struct Distances {
  int trb = 0;
  int trd = 1;  // Never 0.
};

struct VopTiming {
  MediaTimestamp timestamp{};  // If not `present`, the stream's own time, continued from the last input that had one.
  uint64_t streamTime = 0;     // The stream's own time in milliseconds, whatever the input said.
  Distances ticks;
  Distances frames;  // For field vectors. Here `trd` is positive.
};

class VopClock {
 public:
  void SetSeconds(uint32_t seconds) { seconds_ = previousSeconds_ = seconds; }
  void ForgetFramePeriod() { framePeriod_ = 0; }

  // Call it for every VOP, coded or not.
  VopTiming Advance(const Mpeg4VopHeader& vop, uint32_t ticksPerSecond, const MediaTimestamp& input);

 private:
  int64_t AdvanceTicks(const Mpeg4VopHeader& vop, uint32_t ticksPerSecond);
  MediaTimestamp Stamp(uint64_t milliseconds, const MediaTimestamp& input);

  uint32_t seconds_ = 0;          // Of the latest reference.
  uint32_t previousSeconds_ = 0;  // Of the one before, from which B-VOPs count.
  uint32_t previousIncrement_ = 0;
  int64_t forwardTime_ = 0;  // These three are in ticks.
  int64_t backwardTime_ = 0;
  int64_t framePeriod_ = 0;  // Tframe of ISO/IEC 14496-2 7.7.2.2; 0 until the first B-VOP.
  uint64_t offset_ = 0;      // From the stream's milliseconds to the host's. It wraps.
};

// The times that the host sees, taken in output order. A VOP keeps its own time while that time moves from that of the
// VOP shown before it, and so does the first after Open or a flush of the input. One whose time stands still, as in a
// stream that writes 0 in every increment, is a frame of the context's rate after the VOP before it. Made-up times are
// in milliseconds, whatever the scale of the input time they count from.
class OutputClock {
 public:
  // `timestamp` and `streamTime` are a VOP's, as `VopTiming` has them.
  MediaTimestamp Stamp(MediaTimestamp timestamp, uint64_t streamTime, FrameRate rate);
  void Restart() { *this = OutputClock(); }

 private:
  MadeUpClock madeUp_;
  std::optional<uint64_t> lastStreamTime_;
};

}  // namespace quobrin::mpeg4
