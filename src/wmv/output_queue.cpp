#include "wmv/output_queue.h"

namespace quobrin::wmv {

std::optional<OutputPicture> OutputQueue::FetchOutputFrame(int frameRate) {
  const ScopedLock lock(lock_);
  if (frames_.GetQueuedOutputCount() < (draining_ ? 1 : 2)) return std::nullopt;

  Frame* const frame = frames_.PopOutput();
  if (const MediaTimestamp& given = frame->timestamp(); given.present) {
    lastTimeScale_ = given.timeScale;
    lastOutputTime_ = given.time;
  } else if (frameRate > 0) {
    lastOutputTime_ += lastTimeScale_ / frameRate;
  }
  return OutputPicture{frame, lastTimeScale_, lastOutputTime_};
}

void OutputQueue::Flush() {
  const ScopedLock lock(lock_);
  frames_.FlushOutput();
  draining_ = false;
  lastTimeScale_ = kTimeScaleDefault;
  lastOutputTime_ = 0;
}

}  // namespace quobrin::wmv
