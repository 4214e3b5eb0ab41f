#include "mpeg2/slice_workers.h"

#include <algorithm>
#include <chrono>
#include <new>
#include <stdexcept>

namespace quobrin::mpeg2 {
namespace {

// A worker costs a wake-up, which must buy more than it costs.
constexpr int kMacroblocksPerWorker = 128;

// A few slices' decoding.
constexpr auto kDrainPatience = std::chrono::microseconds(200);

constexpr size_t kMinSlices = 256;
constexpr size_t kMinData = 32 * 1024;
constexpr size_t kMaxData = 4 * 1024 * 1024;

}  // namespace

Mpeg2SliceWorkers::Mpeg2SliceWorkers(int workers)
    : workers_(std::min({workers, kMaxWorkers, std::max(1, ProcessorCount() - 1)})),
      beds_(std::make_unique<Bed[]>(workers_)),
      pool_(workers_) {
  if (pool_.ranOutOfMemory()) throw std::bad_alloc();
  if (pool_.workers() < workers_) throw std::runtime_error("no threads");
  slices_.reserve(kMinSlices);
  data_.reserve(kMinData);
  for (int i = 0; i < workers_; ++i) pool_.Submit([this, i](int /*worker*/) { Work(i); });
}

Mpeg2SliceWorkers::~Mpeg2SliceWorkers() {
  Finish();
  stopping_ = true;
  for (int i = 0; i < workers_; ++i) Call(i);
}

void Mpeg2SliceWorkers::Begin(const PictureJob& job) {
  job_ = job;
  lastAddress_ = -1;
}

void Mpeg2SliceWorkers::Mpeg2DispatchSlice(const SliceHeader& header, const BitReader& bits) {
  if (header.row >= job_->mbRows || header.column >= job_->mbColumns) return;
  Slice slice = {header};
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
  const size_t ready = ready_.load(std::memory_order_relaxed);
  if (ready - first_ == slices_.size()) return;
  slices_[ready - first_].endAddress = address;
  ready_.store(ready + 1);

  const size_t taken = std::min(taken_.load(), ready);
  const int waiting = address - AddressOf(slices_[taken - first_]);
  const int awake = AwakeWorkers();
  if (awake == workers_ || waiting < kMacroblocksPerWorker * (awake + 1)) return;
  uint64_t asleep = asleep_.load();
  while (asleep != 0 && !asleep_.compare_exchange_weak(asleep, asleep & (asleep - 1))) {
  }
  if (asleep != 0) Call(std::countr_zero(asleep));
}

bool Mpeg2SliceWorkers::HasRoomFor(size_t size) const {
  return slices_.size() < slices_.capacity() && size <= data_.capacity() - data_.size();
}

void Mpeg2SliceWorkers::Call(int worker) {
  Bed& bed = beds_[worker];
  {
    const ScopedLock lock(bed.lock);
    bed.wanted = true;
  }
  bed.called.notify_one();
}

// The share taken grows with what waits, so that the first ones take more, and shrinks towards the end of the
// picture, so that the workers finish together.
void Mpeg2SliceWorkers::DecodeWaiting() {
  size_t taken = taken_.load();
  while (true) {
    const size_t ready = ready_.load();
    if (taken >= ready) return;
    const size_t share = std::max<size_t>(1, (ready - taken) / (2 * (AwakeWorkers() + 1)));
    if (!taken_.compare_exchange_weak(taken, taken + share)) continue;

    // Now the slices are this picture's, and the picture stays until they are counted as decoded.
    for (size_t slice = taken; slice < taken + share; ++slice) Mpeg2DecodeSlice(*job_, slices_.data()[slice - first_]);
    if (decoded_.fetch_add(share) + share == ready_.load() && draining_.load()) {
      const ScopedLock lock(drainLock_);
      allDecoded_.notify_one();
    }
    taken = taken_.load();
  }
}

// The lowest workers are called first, so that the same few do the work of a small picture. A worker that falls asleep
// as a slice is made ready may be counted as asleep by the dispatcher, so it looks once more before it sleeps.
void Mpeg2SliceWorkers::Work(int worker) {
  const uint64_t bit = uint64_t{1} << worker;
  Bed& bed = beds_[worker];
  asleep_ |= bit;
  while (true) {
    {
      ScopedLock lock(bed.lock);
      bed.called.wait(lock, [&] { return bed.wanted; });
      bed.wanted = false;
    }
    if (stopping_) return;
    do {
      DecodeWaiting();
      asleep_ |= bit;
    } while (IsWaiting() && (asleep_.fetch_and(~bit) & bit) != 0);
  }
}

// What is left once nothing waits are the slices that workers have taken, a few at most each, so the dispatcher looks
// again for a while before it sleeps: one that sleeps gives its processor away, and where every processor is busy,
// even with work of the lowest priority, it may get it back only after that work's whole time slice.
void Mpeg2SliceWorkers::Drain() {
  DecodeWaiting();
  const auto allDecoded = [this] { return decoded_.load() == ready_.load(); };
  if (!SpinUntil(allDecoded, kDrainPatience)) {
    ScopedLock lock(drainLock_);
    draining_ = true;
    allDecoded_.wait(lock, allDecoded);
    draining_ = false;
  }
  first_ = ready_.load();
  slices_.clear();
  data_.clear();
}

}  // namespace quobrin::mpeg2
