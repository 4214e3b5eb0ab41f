/*
 * Moves picture indices between a free list and an output queue. Both are threaded through the
 * same `next` field, which works because a queued picture has a count and so cannot be free.
 * Whichever holder drops the last count sends the index through ReleaseRef to Recycle and then
 * back to the free list.
 */
#include "common/video_frame_mgr.h"

#include "common/platform.h"

namespace quobrin {

FramePool::FramePool(const OpenRecord& record, int size) : entries_(size), outputLock_(record), freeLock_(record) {
  for (int index = 0; index < size; ++index) Free(index);
}

void FramePool::FlushOutput() {
  for (int index = PopOutputIndex(false); index != kNone; index = PopOutputIndex(false)) ReleaseRef(index);
}

void FramePool::WarnOfOutstandingFrames() {
  FlushOutput();
  const int outstanding = size() - static_cast<int>(freeCount_);
  if (outstanding > 0) DebugPrint("VideoFrameMgr: delete called with %d outstanding frames\n", outstanding);
}

// Must be called from the derived destructor: the last count leads to the virtual Recycle, which
// is gone by the time the base destructor runs.
void FramePool::Delete() {
  FlushOutput();
  for (int index = 0; index < size(); ++index) {
    while (entries_[index].hostRefs > 0) ReleaseHostRef(index);
  }
}

int FramePool::PopFreeIndex() {
  const std::lock_guard lock(freeLock_);
  const int index = freeHead_;
  if (index == kNone) return kNone;
  freeHead_ = entries_[index].next;
  --freeCount_;
  AddRef(index);
  return index;
}

bool FramePool::QueueIndex(int index) {
  const std::lock_guard lock(outputLock_);
  Entry& entry = entries_[index];
  if (entry.queued) return false;
  AddRef(index);
  entry.queued = true;
  entry.next = kNone;
  (outputHead_ == kNone ? outputHead_ : entries_[outputTail_].next) = index;
  outputTail_ = index;
  ++queuedCount_;
  return true;
}

// The queue's count passes to the host or to the caller.
int FramePool::PopOutputIndex(bool forHost) {
  const std::lock_guard lock(outputLock_);
  const int index = outputHead_;
  if (index == kNone) return kNone;
  Entry& entry = entries_[index];
  outputHead_ = entry.next;
  entry.queued = false;
  if (forHost) ++entry.hostRefs;
  --queuedCount_;
  return index;
}

void FramePool::HandIndexToHost(int index) {
  const std::lock_guard lock(outputLock_);
  ++entries_[index].hostRefs;
  AddRef(index);
}

int FramePool::AddHostRef(int index) {
  const std::lock_guard lock(outputLock_);
  if (index == kNone || entries_[index].hostRefs == 0) return 0;
  ++entries_[index].hostRefs;
  return AddRef(index);
}

int FramePool::ReleaseHostRef(int index) {
  {
    const std::lock_guard lock(outputLock_);
    if (index == kNone || entries_[index].hostRefs == 0) return 0;
    --entries_[index].hostRefs;
  }
  // The output lock is released first, because the last count takes the free lock, and Recycle may
  // let go of other pictures.
  return ReleaseRef(index);
}

int FramePool::ReleaseRef(int index) {
  // fetch_sub returns the old count, so an old count of 1 gives 0 here. The acquire half lets the
  // recycling thread see what earlier holders wrote.
  const int remaining = entries_[index].refs.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (remaining == 0) {
    Recycle(index);
    Free(index);
  }
  return remaining;
}

void FramePool::Free(int index) {
  const std::lock_guard lock(freeLock_);
  entries_[index].next = std::exchange(freeHead_, index);
  ++freeCount_;
}

}  // namespace quobrin
