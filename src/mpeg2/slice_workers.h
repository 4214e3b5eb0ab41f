// Takes the slices of a picture as they arrive and has them decoded, by worker threads if there are any.
#pragma once

#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "common/platform.h"
#include "mpeg2/picture_job.h"
#include "mpeg2/slice.h"

namespace quobrin::mpeg2 {

// A slice waits until the next one tells where it has to end. So even damaged slices never share a macroblock, and the
// samples do not depend on who decodes which. A worker is woken only when enough is waiting for one more, so a small
// picture keeps few awake; it takes a share of what waits, and sleeps when nothing does. Slices are handed out and
// counted without a lock.
class Mpeg2SliceWorkers {
 public:
  static constexpr int kMaxWorkers = 64;

  // Throws if not all of the workers can be started. No more are started than there are processors besides the one
  // of the dispatcher, which decodes too: any more would only take turns.
  explicit Mpeg2SliceWorkers(int workers);
  ~Mpeg2SliceWorkers();

  // Only after Finish. The job's pictures must stay until the next Finish.
  void Begin(const PictureJob& job);
  bool hasJob() const { return job_.has_value(); }

  // Copies the slice's data. A slice outside the picture or out of order is ignored.
  void Mpeg2DispatchSlice(const SliceHeader& header, const BitReader& bits);

  // Helps to decode what is left, and returns when all is done.
  void Finish();

 private:
  // Where a worker sleeps, apart from the others, so that none waits for another's lock.
  struct alignas(64) Bed {
    Lock lock;
    Condition called;
    bool wanted = false;
  };

  int AddressOf(const Slice& slice) const { return slice.header.row * job_->mbColumns + slice.header.column; }
  int AwakeWorkers() const { return workers_ - std::popcount(asleep_.load()); }
  bool IsWaiting() const { return taken_.load() < ready_.load(); }

  // Ends the waiting slice at `address`, makes it ready, and wakes a worker if it is worth one.
  void CloseSlice(int address);
  bool HasRoomFor(size_t size) const;
  void Call(int worker);
  // Returns when nothing is waiting.
  void DecodeWaiting();
  void Work(int worker);
  void Drain();

  std::optional<PictureJob> job_;
  int lastAddress_ = -1;

  // Neither moves while a worker may read it: they grow only after Drain. A slice does not change once it is ready.
  std::vector<uint8_t> data_;
  std::vector<Slice> slices_;

  // Slices are numbered from the first of the stream, and never again, so that a worker late to take one cannot take
  // one of another picture by mistake. The first of slices_ is number first_.
  size_t first_ = 0;
  std::atomic<size_t> ready_ = 0;
  std::atomic<size_t> taken_ = 0;
  std::atomic<size_t> decoded_ = 0;

  const int workers_;
  std::unique_ptr<Bed[]> beds_;
  // A bit per worker that sleeps, or is about to. Whoever clears it wakes the worker, or stays awake.
  std::atomic<uint64_t> asleep_ = 0;
  std::atomic<bool> stopping_ = false;

  Lock drainLock_;
  Condition allDecoded_;
  std::atomic<bool> draining_ = false;
  WorkerPool pool_;  // Each of its workers runs Work for as long as the pool lives.
};

}  // namespace quobrin::mpeg2
