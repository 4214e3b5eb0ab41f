#include "common/platform.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <exception>
#include <new>
#include <utility>

#ifdef __linux__
#include <sched.h>
#endif

namespace quobrin {
namespace {

thread_local bool isPoolWorker = false;

// A worker woken by a thread on `waker` is moved off it, if the wake-up left it there.
void LeaveWakersProcessor(int waker) {
  if (isPoolWorker && waker >= 0) LeaveProcessor(waker);
}

}  // namespace

int CurrentProcessor() {
#ifdef __linux__
  return sched_getcpu();
#else
  return -1;
#endif
}

bool LeaveProcessor(int processor) {
#ifdef __linux__
  cpu_set_t allowed;
  if (CurrentProcessor() != processor || sched_getaffinity(0, sizeof allowed, &allowed) != 0 ||
      !CPU_ISSET(processor, &allowed) || CPU_COUNT(&allowed) < 2) {
    return false;
  }
  cpu_set_t others = allowed;
  CPU_CLR(processor, &others);
  if (sched_setaffinity(0, sizeof others, &others) != 0) return false;
  sched_setaffinity(0, sizeof allowed, &allowed);
  return true;
#else
  (void)processor;
  return false;
#endif
}

// Those woken and still short of their level lower leastAwaited_ again.
void Progress::Publish(int level) {
  const ScopedLock lock(lock_);
  level_.store(level, std::memory_order_release);
  if (leastAwaited_ == kNobody || level < leastAwaited_) return;
  leastAwaited_ = kNobody;
  waker_ = CurrentProcessor();
  advanced_.notify_all();
}

// A level is usually a row of macroblocks away, tens of microseconds.
void Progress::Sleep(int level) const {
  if (SpinUntil([&] { return Reached(level); }, std::chrono::microseconds(50))) return;
  level = level < kComplete - margin_ ? level + margin_ : kComplete;
  int waker = -1;
  {
    ScopedLock lock(lock_);
    while (!Reached(level)) {
      leastAwaited_ = leastAwaited_ == kNobody ? level : std::min(leastAwaited_, level);
      advanced_.wait(lock);
      waker = waker_;
    }
  }
  LeaveWakersProcessor(waker);
}

WorkerPool::WorkerPool(int workers) {
  while (this->workers() < std::min(workers, ProcessorCount()) && CreateWorkerThread()) {
  }
}

WorkerPool::~WorkerPool() {
  {
    const ScopedLock lock(lock_);
    stopping_ = true;
    for (const int worker : idle_) sleepers_[worker].called = true;
    idle_.clear();
  }
  for (Sleeper& sleeper : sleepers_) sleeper.woken.notify_one();
  for (std::thread& thread : threads_) thread.join();
}

void WorkerPool::Submit(Task task) {
  if (threads_.empty()) return task(0);
  Sleeper* sleeper = nullptr;
  {
    const ScopedLock lock(lock_);
    tasks_.push_back(std::move(task));
    ++unfinished_;
    if (!idle_.empty() && running_ < maxRunning_) {
      ++running_;
      sleeper = &sleepers_[idle_.back()];
      sleeper->called = sleeper->hasTurn = true;
      sleeper->caller = CurrentProcessor();
      idle_.pop_back();
    }
  }
  if (sleeper) sleeper->woken.notify_one();
}

void WorkerPool::WaitUntilAtMost(int unfinished) {
  ScopedLock lock(lock_);
  while (unfinished_ > unfinished) {
    mostAwaited_ = std::max(mostAwaited_, unfinished);
    taskFinished_.wait(lock);
  }
}

// Under the lock, which the new worker waits for, since it may not touch the lists while they grow.
bool WorkerPool::CreateWorkerThread() {
  const ScopedLock lock(lock_);
  try {
    Sleeper& sleeper = sleepers_.emplace_back();
    idle_.reserve(sleepers_.size());
    threads_.emplace_back([this, worker = workers(), &sleeper] { Work(worker, sleeper); });
    return true;
  } catch (const std::bad_alloc&) {
    ranOutOfMemory_ = true;
    return false;
  } catch (const std::exception&) {
    return false;
  }
}

// A worker called for a task has its turn to run counted already. Once the pool stops, one without a turn leaves the
// rest of the tasks to those that run.
void WorkerPool::Work(int worker, Sleeper& sleeper) {
  isPoolWorker = true;
  ScopedLock lock(lock_);
  bool hasTurn = false;
  int caller = -1;
  while (true) {
    if (tasks_.empty() || (!hasTurn && running_ == maxRunning_)) {
      running_ -= std::exchange(hasTurn, false);
      if (stopping_) return;
      idle_.push_back(worker);
      sleeper.woken.wait(lock, [&] { return sleeper.called; });
      sleeper.called = false;
      hasTurn = std::exchange(sleeper.hasTurn, false);
      caller = std::exchange(sleeper.caller, -1);
      continue;
    }
    running_ += !std::exchange(hasTurn, false);
    {
      const Task task = std::move(tasks_.front());
      tasks_.pop_front();
      lock.unlock();
      LeaveWakersProcessor(std::exchange(caller, -1));
      task(worker);
    }
    lock.lock();
    --running_;
    if (--unfinished_ > mostAwaited_) continue;
    mostAwaited_ = -1;
    taskFinished_.notify_all();
  }
}

// Those that the process may run on, which a container or the host can make fewer than the machine has.
int ProcessorCount() {
#ifdef __linux__
  cpu_set_t allowed;
  if (sched_getaffinity(0, sizeof(allowed), &allowed) == 0) return std::max(1, CPU_COUNT(&allowed));
#endif
  return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

void DebugPrint(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  std::vfprintf(stderr, format, arguments);
  va_end(arguments);
}

}  // namespace quobrin
