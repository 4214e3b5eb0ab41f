#include "mpeg2/slice_workers.h"

#include <algorithm>
#include <new>
#include <stdexcept>

namespace quobrin::mpeg2 {
namespace {

// Enough work to be worth a lock, and little enough for the workers to finish together.
constexpr int kBatchMacroblocks = 64;

constexpr size_t kMinSlices = 256;
constexpr size_t kMinData = 32 * 1024;
constexpr size_t kMaxData = 4 * 1024 * 1024;

}  // namespace

Mpeg2SliceWorkers::Mpeg2SliceWorkers(int workers) : pool_(workers) {
  if (pool_.ranOutOfMemory()) throw std::bad_alloc();
  if (pool_.workers() < workers) throw std::runtime_error("no threads");
  slices_.reserve(kMinSlices);
  data_.reserve(kMinData);
}

void Mpeg2SliceWorkers::Begin(const PictureJob& job) {
  job_ = job;
  lastAddress_ = -1;
  addressAtWaking_ = 0;
}

void Mpeg2SliceWorkers::Mpeg2DispatchSlice(const SliceHeader& header, const BitReader& bits) {
  Slice slice = {header};
  if (header.row >= job_->mbRows || header.column >= job_->mbColumns) return;
  const int address = AddressOf(slice);
  if (address <= lastAddress_) return;

  CloseSlice(address);
  const ByteSpan data = bits.data();
  if (!HasRoomFor(data.size())) {
    const size_t wanted = std::min(2 * (data_.size() + data.size()), kMaxData);
    Drain();
    data_.reserve(wanted);
  } else if (pool_.workers() == 0) {
    Drain();
  } else if (address - addressAtWaking_ >= kBatchMacroblocks) {
    addressAtWaking_ = address;
    WakeWorker();
  }

  data_.insert(data_.end(), data.begin(), data.end());
  slice.bits = BitReader(ByteSpan(data_).last(data.size()));
  slice.bits.Seek(bits.Position());
  slices_.push_back(slice);
  lastAddress_ = address;
}

void Mpeg2SliceWorkers::Finish() {
  if (!job_) return;
  CloseSlice(job_->mbRows * job_->mbColumns);
  Drain();
  job_.reset();
}

void Mpeg2SliceWorkers::CloseSlice(int address) {
  const ScopedLock lock(lock_);
  if (ready_ < slices_.size()) slices_[ready_++].endAddress = address;
}

bool Mpeg2SliceWorkers::HasRoomFor(size_t size) const {
  return slices_.size() < slices_.capacity() && size <= data_.capacity() - data_.size();
}

// A worker that is just falling asleep may be counted as awake. Its slices then go to the next one, or to Finish.
void Mpeg2SliceWorkers::WakeWorker() {
  if (awake_ >= pool_.workers()) return;
  pool_.Submit([this](int /*worker*/) {
    ScopedLock lock(lock_);
    DecodeReadySlices(lock);
    --awake_;
  });
  ++awake_;
}

void Mpeg2SliceWorkers::DecodeReadySlices(ScopedLock& lock) {
  while (taken_ < ready_) {
    const Slice* const first = slices_.data() + taken_;
    const Slice* last = first;
    while (++taken_ < ready_ && last->endAddress - AddressOf(*first) < kBatchMacroblocks) ++last;

    lock.unlock();
    for (const Slice* slice = first; slice <= last; ++slice) Mpeg2DecodeSlice(*job_, *slice);
    lock.lock();
    decoded_ += last - first + 1;
    if (decoded_ == ready_) allDecoded_.notify_one();
  }
}

void Mpeg2SliceWorkers::Drain() {
  ScopedLock lock(lock_);
  DecodeReadySlices(lock);
  allDecoded_.wait(lock, [&] { return decoded_ == ready_; });
  ready_ = taken_ = decoded_ = 0;
  slices_.clear();
  data_.clear();
}

}  // namespace quobrin::mpeg2
