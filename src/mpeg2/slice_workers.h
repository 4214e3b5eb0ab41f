// Takes the slices of a picture as they arrive and has them decoded, by worker threads if there are any.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "common/platform.h"
#include "mpeg2/picture_job.h"
#include "mpeg2/slice.h"

namespace quobrin::mpeg2 {

// A slice waits until the next one tells where it has to end. So even damaged slices never share a macroblock, and the
// samples do not depend on who decodes which. A worker is woken only when enough is waiting for one more, so a small
// picture keeps few awake; it takes a share of what waits, and sleeps when nothing does.
class Mpeg2SliceWorkers {
 public:
  // Throws if not all of the workers can be started.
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
  // Workers read the slices through data(), which the dispatcher's appending leaves as it is.
  const Slice& SliceAt(size_t index) const { return slices_.data()[index]; }
  int AddressOf(size_t slice) const {
    const SliceHeader& header = SliceAt(slice).header;
    return header.row * job_->mbColumns + header.column;
  }
  // Of the slices made ready and not yet taken.
  int WaitingMacroblocks() const { return SliceAt(ready_ - 1).endAddress - AddressOf(taken_); }

  // Ends the waiting slice at `address`, makes it ready, and wakes a worker if it is worth one.
  void CloseSlice(int address);
  bool HasRoomFor(size_t size) const;
  // Under the lock, which it leaves while it decodes. Returns when nothing is waiting.
  void DecodeWaiting(ScopedLock& lock);
  void Work();
  void Drain();

  std::optional<PictureJob> job_;
  int lastAddress_ = -1;

  // Neither moves while a worker may read it: they grow only after Drain. A slice does not change once it is ready.
  std::vector<uint8_t> data_;
  std::vector<Slice> slices_;

  Lock lock_;
  Condition woken_;
  Condition allDecoded_;
  size_t ready_ = 0;  // These three count slices, under the lock.
  size_t taken_ = 0;
  size_t decoded_ = 0;
  int awake_ = 0;  // Workers woken and not asleep again.
  int calls_ = 0;  // Wake-ups that no worker has answered yet.
  bool draining_ = false;
  bool stopping_ = false;
  WorkerPool pool_;  // Each of its workers runs Work for as long as the pool lives.
};

}  // namespace quobrin::mpeg2
