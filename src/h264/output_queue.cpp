#include "h264/output_queue.h"

#include <algorithm>

namespace quobrin::h264 {
namespace {

// Table D-1.
enum PicStruct { kShowTop = 1, kShowBottom, kShowTopBottomTop = 5, kShowBottomTopBottom, kShowTwice, kShowThrice };

// Table E-6: how many clock ticks a picture is shown for.
uint64_t TicksOf(int picStruct) {
  switch (picStruct) {
    case kShowTop:
    case kShowBottom:
      return 1;
    case kShowTopBottomTop:
    case kShowBottomTopBottom:
      return 3;
    case kShowTwice:
      return 4;
    case kShowThrice:
      return 6;
    default:
      return 2;
  }
}

}  // namespace

PictureTiming H264PictureDuration(const Vui& vui, H264PictureStructure structure, const SeiTiming& sei,
                                  std::optional<FrameRate> rate) {
  // A VUI clock that never ticks is no clock.
  const bool timed = vui.hasTiming && vui.numUnitsInTick != 0 && vui.timeScale != 0;
  PictureTiming timing = {.cpbRemovalDelay = sei.cpbRemovalDelay, .bufferingPeriod = sei.bufferingPeriod};
  timing.fixedFrameRate = timed && vui.fixedFrameRate;
  const TickLength vuiTick = {vui.numUnitsInTick, vui.timeScale};
  timing.tick = rate ? FieldTick(*rate) : timed ? vuiTick : FieldTick(kDefaultFrameRate);
  timing.removalTick = timed ? vuiTick : timing.tick;
  // A field is shown for one tick whatever its pic_struct says, and a frame without one for two.
  const int picStruct = structure != kFrame ? kShowTop : vui.picStructPresent ? sei.picStruct : 0;
  timing.ticks = TicksOf(picStruct);
  return timing;
}

// The first field's messages came with the frame.
PictureTiming CombineFieldTiming(const PictureTiming& first, const PictureTiming& second) {
  PictureTiming frame = first;
  if (second.timestamp.present && (!first.timestamp.present || second.timestamp.time < first.timestamp.time)) {
    frame.timestamp = second.timestamp;
  }
  frame.ticks = first.ticks + second.ticks;
  return frame;
}

// With room for every picture, queueing cannot fail.
OutputQueue::OutputQueue(H264PicturePool& pool) : pool_(pool) { unfinished_.reserve(pool.size()); }

void OutputQueue::QueueOutput(const PictureRef& picture) {
  clock_.AssignTime(picture->timing);
  if (!picture->skipped) unfinished_.push_back(picture);
  DeliverFinished();
}

void OutputQueue::DeliverFinished() {
  auto next = unfinished_.begin();
  for (; next != unfinished_.end() && (*next)->frameRows.Reached(Progress::kComplete); ++next) pool_.QueueOutput(*next);
  unfinished_.erase(unfinished_.begin(), next);
}

void OutputClock::AssignTime(PictureTiming& timing) {
  MediaTimestamp& timestamp = timing.timestamp;
  hostTimed_ |= timestamp.present;
  if (!timestamp.present && !timing.fixedFrameRate && timing.cpbRemovalDelay != 0 && anchor_.present) {
    timestamp = Later(anchor_, timing.cpbRemovalDelay, timing.removalTick);
  } else {
    timestamp = clock_.Stamp(timestamp);
    clock_.Advance(timing.ticks, timing.tick);
  }
  if (timing.bufferingPeriod) {
    anchor_ = timestamp;
    anchor_.present = hostTimed_;
  }
}

}  // namespace quobrin::h264
