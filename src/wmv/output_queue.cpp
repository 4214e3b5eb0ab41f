#include "wmv/output_queue.h"

namespace quobrin::wmv {

std::optional<OutputPicture> OutputQueue::FetchOutputFrame(int frameRate) {
  const ScopedLock lock(lock_);
  if (frames_.GetQueuedOutputCount() < (draining_ ? 1 : 2)) return std::nullopt;

  Frame* const frame = frames_.PopOutput();
  // A picture without a time is a frame after the one handed out before, which at first is 0.
  if (!frame->timestamp().present && frameRate > 0) clock_.Advance(1, FrameTick({static_cast<uint32_t>(frameRate), 1}));
  const MediaTimestamp shown = clock_.Stamp(frame->timestamp());
  return OutputPicture{frame, shown.timeScale, shown.time};
}

void OutputQueue::Flush() {
  const ScopedLock lock(lock_);
  frames_.FlushOutput();
  draining_ = false;
}

void OutputQueue::RestartClock() {
  const ScopedLock lock(lock_);
  clock_.Restart(kOrigin);
}

}  // namespace quobrin::wmv
