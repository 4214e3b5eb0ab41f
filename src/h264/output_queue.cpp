#include "h264/output_queue.h"

#include <algorithm>

namespace quobrin::h264 {
namespace {

constexpr uint64_t kDefaultDuration = kMicrosecondsPerSecond * 1001 / 30000;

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

MediaTimestamp Advanced(MediaTimestamp timestamp, uint64_t microseconds) {
  timestamp.time += microseconds * timestamp.timeScale / kMicrosecondsPerSecond;
  return timestamp;
}

}  // namespace

PictureTiming H264PictureDuration(const SliceHeader& slice, const SeiTiming& sei,
                                  std::optional<uint64_t> frameDuration) {
  PictureTiming timing = {.clockTick = kDefaultDuration,
                          .duration = kDefaultDuration,
                          .cpbRemovalDelay = sei.cpbRemovalDelay,
                          .bufferingPeriod = sei.bufferingPeriod};
  const Vui& vui = slice.sps->vui;
  if (!vui.hasTiming && !frameDuration) return timing;

  timing.fixedFrameRate = vui.fixedFrameRate;
  const int picStruct = vui.picStructPresent ? sei.picStruct : slice.picture.structure == kFrame ? 0 : kShowTop;
  // A rate of the host's is one of frames, which last two ticks.
  timing.clockTick = frameDuration.value_or(vui.numUnitsInTick * kMicrosecondsPerSecond / vui.timeScale);
  timing.duration = frameDuration ? *frameDuration * TicksOf(picStruct) / 2 : timing.clockTick * TicksOf(picStruct);
  return timing;
}

PictureTiming CombineFieldTiming(const PictureTiming& top, const PictureTiming& bottom) {
  const bool bottomFirst =
      bottom.timestamp.present && (!top.timestamp.present || bottom.timestamp.time < top.timestamp.time);
  return {.timestamp = (bottomFirst ? bottom : top).timestamp,
          .clockTick = top.clockTick,
          .duration = top.duration + bottom.duration};
}

// With room for every picture, queueing cannot fail.
OutputQueue::OutputQueue(H264PicturePool& pool) : pool_(pool) { unfinished_.reserve(pool.size()); }

void OutputQueue::QueueOutput(const PictureRef& picture) {
  AssignTime(picture->timing);
  if (!picture->skipped) unfinished_.push_back(picture);
  DeliverFinished();
}

void OutputQueue::DeliverFinished() {
  auto next = unfinished_.begin();
  for (; next != unfinished_.end() && (*next)->frameRows.Reached(Progress::kComplete); ++next) pool_.QueueOutput(*next);
  unfinished_.erase(unfinished_.begin(), next);
}

void OutputQueue::AssignTime(PictureTiming& timing) {
  MediaTimestamp& timestamp = timing.timestamp;
  if (!timestamp.present && !timing.fixedFrameRate && timing.cpbRemovalDelay != 0 && anchor_.present) {
    timestamp = Advanced(anchor_, timing.cpbRemovalDelay * timing.clockTick);
  } else {
    if (!timestamp.present) timestamp = predicted_;
    predicted_ = Advanced(timestamp, timing.duration);
  }
  if (timing.bufferingPeriod) anchor_ = timestamp;
}

}  // namespace quobrin::h264
