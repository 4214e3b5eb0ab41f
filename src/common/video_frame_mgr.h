// The picture pool of every decoder: a fixed set of records, a free list, and the queue of pictures for the host.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "common/host_callbacks.h"

namespace quobrin {

// Bounds OpenRecord::extraPictures in the decoders that have no limit of their own.
inline constexpr uint32_t kMaxExtraPictures = 1024;

// The bookkeeping of VideoFrameMgr, which is the same for all record types. Pictures are named by their index. Every
// operation may be called from any thread; no two locks are ever held at once.
class FramePool {
 public:
  FramePool(const FramePool&) = delete;
  FramePool& operator=(const FramePool&) = delete;

  int size() const { return static_cast<int>(entries_.size()); }
  uint32_t GetQueuedOutputCount() const { return queuedCount_; }
  uint32_t GetFramePoolCount() const { return freeCount_; }

  // Discards the pictures that wait for the host. Those that it has fetched stay its own.
  void FlushOutput();

  // For a decoder's teardown, after it has let go of its own pictures.
  void WarnOfOutstandingFrames();

 protected:
  static constexpr int kNone = -1;

  FramePool(const OpenRecord& record, int size);
  virtual ~FramePool() = default;

  // Takes back what the queue and the host still hold.
  void Delete();

  int PopFreeIndex();
  bool QueueIndex(int index);
  int PopOutputIndex(bool forHost);
  void HandIndexToHost(int index);
  int AddHostRef(int index);
  int ReleaseHostRef(int index);

  template <typename Visit>
  void ForEachQueuedIndex(Visit visit) {
    const std::lock_guard lock(outputLock_);
    for (int index = outputHead_; index != kNone; index = entries_[index].next) visit(index);
  }

 private:
  template <typename Picture>
  friend class PoolRef;

  struct Entry {
    std::atomic<int> refs = 0;  // All holders: the decoder, the queue and the host.
    int hostRefs = 0;           // Under the output lock, like `queued`.
    bool queued = false;
    int next = kNone;  // In the free list or the output queue.
  };

  virtual void Recycle(int index) = 0;

  int AddRef(int index) { return entries_[index].refs.fetch_add(1, std::memory_order_relaxed) + 1; }
  int ReleaseRef(int index);
  void Free(int index);

  std::vector<Entry> entries_;
  HostLock outputLock_;
  HostLock freeLock_;
  int outputHead_ = kNone;
  int outputTail_ = kNone;
  int freeHead_ = kNone;
  std::atomic<uint32_t> queuedCount_ = 0;
  std::atomic<uint32_t> freeCount_ = 0;
};

// A counted hold on a picture, or none. The picture returns to its pool when the last holder lets go.
template <typename Picture>
class PoolRef {
 public:
  PoolRef() = default;
  PoolRef(const PoolRef& other) : picture_(other.picture_), pool_(other.pool_), index_(other.index_) {
    if (picture_) pool_->AddRef(index_);
  }
  PoolRef(PoolRef&& other) noexcept { Swap(other); }
  PoolRef& operator=(PoolRef other) noexcept {
    Swap(other);
    return *this;
  }
  ~PoolRef() {
    if (picture_) pool_->ReleaseRef(index_);
  }

  explicit operator bool() const { return picture_ != nullptr; }
  bool operator==(const PoolRef& other) const { return picture_ == other.picture_; }
  Picture* get() const { return picture_; }
  Picture* operator->() const { return picture_; }
  Picture& operator*() const { return *picture_; }

  // The picture's place in its pool: unique among the pictures that are held.
  int index() const { return index_; }

 private:
  template <typename>
  friend class VideoFrameMgr;

  // Takes over a count that the pool has already made.
  PoolRef(Picture* picture, FramePool* pool, int index) : picture_(picture), pool_(pool), index_(index) {}

  void Swap(PoolRef& other) {
    std::swap(picture_, other.picture_);
    std::swap(pool_, other.pool_);
    std::swap(index_, other.index_);
  }

  Picture* picture_ = nullptr;
  FramePool* pool_ = nullptr;
  int index_ = 0;
};

// A picture is free only when neither the decoder, the output queue nor the host holds it. The pool must outlive every
// PoolRef, so declare it before the members that hold pictures.
//
// A record keeps its contents, and so its planes, from one use to the next. If it has a member `void Recycle()`, that
// runs when the last holder lets go, on that holder's thread: a record that holds other pictures drops them there.
template <typename Picture>
class VideoFrameMgr final : public FramePool {
 public:
  using Ref = PoolRef<Picture>;

  VideoFrameMgr(const OpenRecord& record, int size) : FramePool(record, size), pictures_(size) {}
  ~VideoFrameMgr() override { Delete(); }

  // The most recently freed picture, whose planes are the likeliest to exist and to be cached; none if all are in use.
  Ref PopFree() { return Adopt(PopFreeIndex()); }

  // The queue takes a hold of its own. False, and no change, for none or for a picture that is already queued.
  bool QueueOutput(const Ref& picture) { return picture && QueueIndex(picture.index()); }

  // Hands the oldest queued picture to the host, or gives null. Its address is the host's name for it.
  Picture* PopOutput() {
    const int index = PopOutputIndex(true);
    return index == kNone ? nullptr : &pictures_[index];
  }

  // The two halves of PopOutput, for a decoder that may show another picture in place of the queued one.
  Ref PopQueued() { return Adopt(PopOutputIndex(false)); }
  Picture* HandToHost(const Ref& picture) {
    HandIndexToHost(picture.index());
    return picture.get();
  }

  // Both return how many holders the picture then has. If the host does not hold it, they change nothing and return 0.
  int AddRefFrame(const FrameDescriptor& frame) { return AddHostRef(IndexOf(frame.picture)); }
  int ReleaseFrame(const FrameDescriptor& frame) { return ReleaseHostRef(IndexOf(frame.picture)); }

  // `visit` runs under the output lock, and must not use the pool.
  template <typename Visit>
  void ForEachQueued(Visit visit) {
    ForEachQueuedIndex([&](int index) { visit(pictures_[index]); });
  }

 private:
  Ref Adopt(int index) { return index == kNone ? Ref() : Ref(&pictures_[index], this, index); }

  // The name comes from the host, so it is compared and never followed.
  int IndexOf(const void* name) const {
    for (int index = 0; index < size(); ++index) {
      if (name == &pictures_[index]) return index;
    }
    return kNone;
  }

  void Recycle(int index) override {
    if constexpr (requires(Picture & picture) { picture.Recycle(); }) pictures_[index].Recycle();
  }

  std::vector<Picture> pictures_;
};

}  // namespace quobrin
