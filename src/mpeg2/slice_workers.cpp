#include "mpeg2/slice_workers.h"

#include <algorithm>
#include <new>
#include <stdexcept>

namespace quobrin::mpeg2 {
namespace {

// Enough work to be worth a lock, and little enough for the workers to finish together.
constexpr int kBatchMacroblocks = 64;
// A worker costs a wake-up, which must buy more than it costs.
constexpr int kMacroblocksPerWorker = 128;

constexpr size_t kMinSlices = 256;
constexpr size_t kMinData = 32 * 1024;
constexpr size_t kMaxData = 4 * 1024 * 1024;

}  // namespace

Mpeg2SliceWorkers::Mpeg2SliceWorkers(int workers) : pool_(workers) {
  if (pool_.ranOutOfMemory()) throw std::bad_alloc();
  if (pool_.workers() < workers) throw std::runtime_error("no threads");
  slices_.reserve(kMinSlices);
  data_.reserve(kMinData);
  for (int i = 0; i < workers; ++i) pool_.Submit([this](int /*worker*/) { Work(); });
}

Mpeg2SliceWorkers::~Mpeg2SliceWorkers() {
  Finish();
  {
    const ScopedLock lock(lock_);
    stopping_ = true;
  }
  woken_.notify_all();
}

void Mpeg2SliceWorkers::Begin(const PictureJob& job) {
  job_ = job;
  lastAddress_ = -1;
}

void Mpeg2SliceWorkers::Mpeg2DispatchSlice(const SliceHeader& header, const BitReader& bits) {
  if (header.row >= job_->mbRows || header.column >= job_->mbColumns) return;
  const int address = header.row * job_->mbColumns + header.column;
  if (address <= lastAddress_) return;

  CloseSlice(address);
  const ByteSpan data = bits.data();
  if (!HasRoomFor(data.size())) {
    const size_t wanted = std::min(2 * (data_.size() + data.size()), kMaxData);
    Drain();
    data_.reserve(wanted);
  } else if (pool_.workers() == 0) {
    Drain();
  }

  data_.insert(data_.end(), data.begin(), data.end());
  Slice& slice = slices_.emplace_back(Slice{header, BitReader(ByteSpan(data_).last(data.size()))});
  slice.bits.Seek(bits.Position());
  lastAddress_ = address;
}

void Mpeg2SliceWorkers::Finish() {
  if (!job_) return;
  CloseSlice(job_->mbRows * job_->mbColumns);
  Drain();
  job_.reset();
}

void Mpeg2SliceWorkers::CloseSlice(int address) {
  bool wake = false;
  {
    const ScopedLock lock(lock_);
    if (ready_ == slices_.size()) return;
    slices_[ready_++].endAddress = address;
    wake = awake_ < pool_.workers() && WaitingMacroblocks() >= kMacroblocksPerWorker * (awake_ + 1);
    awake_ += wake;
    calls_ += wake;
  }
  if (wake) woken_.notify_one();
}

bool Mpeg2SliceWorkers::HasRoomFor(size_t size) const {
  return slices_.size() < slices_.capacity() && size <= data_.capacity() - data_.size();
}

// The share taken grows with what waits, so that a lock is taken less often than once a slice, and shrinks towards the
// end of the picture, so that the workers finish together.
void Mpeg2SliceWorkers::DecodeWaiting(ScopedLock& lock) {
  while (taken_ < ready_) {
    const size_t first = taken_;
    const int start = AddressOf(first);
    const int share = std::max(kBatchMacroblocks, WaitingMacroblocks() / (2 * (awake_ + 1)));
    while (++taken_ < ready_ && SliceAt(taken_ - 1).endAddress - start < share) {
    }
    const size_t end = taken_;

    lock.unlock();
    for (size_t slice = first; slice < end; ++slice) Mpeg2DecodeSlice(*job_, SliceAt(slice));
    lock.lock();
    decoded_ += end - first;
    if (draining_ && decoded_ == ready_) allDecoded_.notify_one();
  }
}

void Mpeg2SliceWorkers::Work() {
  ScopedLock lock(lock_);
  while (true) {
    woken_.wait(lock, [&] { return calls_ > 0 || stopping_; });
    if (calls_ == 0) return;
    --calls_;
    DecodeWaiting(lock);
    --awake_;
  }
}

void Mpeg2SliceWorkers::Drain() {
  ScopedLock lock(lock_);
  DecodeWaiting(lock);
  draining_ = true;
  allDecoded_.wait(lock, [&] { return decoded_ == ready_; });
  draining_ = false;
  ready_ = taken_ = decoded_ = 0;
  slices_.clear();
  data_.clear();
}

}  // namespace quobrin::mpeg2
