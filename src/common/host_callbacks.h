// The host's lock and frame-decision callbacks, as the decoders use them.
#pragma once

#include <cstdint>

#include "common/status.h"
#include "quobrin/records.h"

namespace quobrin {

// Fills a table slot where nothing is to be done.
template <typename... Args>
void NoOp(Args...) {}

inline bool HasLockCallbacks(const OpenRecord& record) {
  return record.createLock && record.destroyLock && record.enterLock && record.leaveLock;
}

// A lock of the host's, for std::lock_guard. It does nothing unless the host gave all four callbacks.
class HostLock {
 public:
  explicit HostLock(const OpenRecord& record) {
    if (!HasLockCallbacks(record)) return;
    destroy_ = record.destroyLock;
    enter_ = record.enterLock;
    leave_ = record.leaveLock;
    record.createLock(&handle_);
  }
  HostLock(const HostLock&) = delete;
  HostLock& operator=(const HostLock&) = delete;
  ~HostLock() { destroy_(&handle_); }

  void lock() { enter_(handle_); }
  void unlock() { leave_(handle_); }

 private:
  void* handle_ = nullptr;
  LockDestroyCallback destroy_ = NoOp;
  LockEnterCallback enter_ = NoOp;
  LockLeaveCallback leave_ = NoOp;
};

struct FrameDecision {
  // For the decoders that ignore what a failed callback wrote.
  FrameDecision IfAnswered() const { return status == S_OK ? *this : FrameDecision(); }

  bool skip = false;
  uint32_t level = 0;
  Status status = S_OK;
};

// Asks the host whether, and how carefully, to decode a picture.
class FrameDecider {
 public:
  explicit FrameDecider(const OpenRecord& record) : callback_(record.decideFrame), context_(record.decisionContext) {}

  bool hasCallback() const { return callback_ != nullptr; }

  // Without a callback, every picture is decoded in full.
  FrameDecision Ask(FrameClass frameClass, const MediaTimestamp& timestamp) const {
    if (!callback_) return {};
    uint32_t skip = 0;
    uint32_t level = 0;
    const Status status = callback_(context_, frameClass, &timestamp, &skip, &level);
    return {skip != 0, level, status};
  }

 private:
  FrameDecisionCallback callback_;
  void* context_;
};

}  // namespace quobrin
