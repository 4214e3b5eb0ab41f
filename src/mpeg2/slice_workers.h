// Takes the slices of a picture as they arrive and has them decoded, by worker threads if there are any.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "common/platform.h"
#include "mpeg2/picture_job.h"
#include "mpeg2/slice.h"

namespace quobrin::mpeg2 {

// A slice waits until the next one tells where it has to end. So even damaged slices never share a macroblock, and the
// samples do not depend on who decodes which. Workers take slices in batches, and stay awake while there are more.
class Mpeg2SliceWorkers {
 public:
  // Throws if not all of the workers can be started.
  explicit Mpeg2SliceWorkers(int workers);
  ~Mpeg2SliceWorkers() { Finish(); }

  // Only after Finish. The job's pictures must stay until the next Finish.
  void Begin(const PictureJob& job);
  bool hasJob() const { return job_.has_value(); }

  // Copies the slice's data. A slice outside the picture or out of order is ignored.
  void Mpeg2DispatchSlice(const SliceHeader& header, const BitReader& bits);

  // Helps to decode what is left, and returns when all is done.
  void Finish();

 private:
  int AddressOf(const Slice& slice) const { return slice.header.row * job_->mbColumns + slice.header.column; }

  // Ends the waiting slice at `address`, and makes it ready.
  void CloseSlice(int address);
  bool HasRoomFor(size_t size) const;
  void WakeWorker();
  void DecodeReadySlices(ScopedLock& lock);
  void Drain();

  std::optional<PictureJob> job_;
  int lastAddress_ = -1;
  int addressAtWaking_ = 0;

  // Neither moves while a worker may read it: they grow only after Drain.
  std::vector<uint8_t> data_;
  std::vector<Slice> slices_;

  Lock lock_;
  Condition allDecoded_;
  size_t ready_ = 0;  // These three count slices, under the lock.
  size_t taken_ = 0;
  size_t decoded_ = 0;
  std::atomic<int> awake_ = 0;
  WorkerPool pool_;
};

}  // namespace quobrin::mpeg2
