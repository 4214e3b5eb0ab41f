// What the decoders need of the operating system: locks, events, threads and a debug print.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace quobrin {

using Lock = std::mutex;
using ScopedLock = std::unique_lock<Lock>;
using Condition = std::condition_variable;

// An event with a level, by which one thread tells others how far it has come, such as the finished rows of a picture.
// All that was written before Publish is visible after the matching WaitFor. Sleepers are woken only once the least
// level that one of them waits for is reached, not at every step.
//
// A waiter looks again for some tens of microseconds before it sleeps. One that has to sleep sleeps until `margin` more
// than it needs is reached: a thread that follows another, as a picture follows its reference, would otherwise catch up
// and sleep again at every step. The margin adds to the distance between them, which with many pictures in work costs
// more than the wake-ups it saves, so it is best kept to a step or two. Every publisher must end at kComplete.
class Progress {
 public:
  static constexpr int kComplete = INT_MAX;

  explicit Progress(int margin = 0) : margin_(margin) {}

  // Only while nobody waits.
  void Reset(int level = 0) { level_.store(level, std::memory_order_relaxed); }

  // Levels must not fall.
  void Publish(int level);

  bool Reached(int level) const { return level_.load(std::memory_order_acquire) >= level; }

  // Cheap enough to call per macroblock.
  void WaitFor(int level) const {
    if (!Reached(level)) [[unlikely]]
      Sleep(level);
  }

 private:
  void Sleep(int level) const;

  static constexpr int kNobody = INT_MIN;

  const int margin_;
  std::atomic<int> level_ = 0;
  mutable Lock lock_;
  mutable Condition advanced_;
  mutable int leastAwaited_ = kNobody;  // Under the lock.
  int waker_ = -1;                      // Under the lock: the processor of the last Publish that woke sleepers.
};

// Looks at `done` for up to `patience` and says whether it came true: a wait that is likely to be short costs less so
// than a sleep, and on a busy machine a thread that sleeps may get its processor back only after another process's
// slice.
template <typename Done>
bool SpinUntil(Done done, std::chrono::microseconds patience) {
  for (const auto end = std::chrono::steady_clock::now() + patience; !done();) {
    if (std::chrono::steady_clock::now() >= end) return false;
  }
  return true;
}

// The processors that the system offers to this process, at least 1.
int ProcessorCount();

// The processor that the calling thread runs on, or -1 where the system does not say.
int CurrentProcessor();

// Moves the calling thread to another of the processors that it may use, if it runs on `processor`, and says whether it
// did. It may run anywhere again afterwards.
bool LeaveProcessor(int processor);

// Threads that start tasks in the order given, so a task may wait for an earlier one but never for a later one. They
// run at the priority of the thread that made the pool. A task wakes the worker that fell asleep last, whose cache is
// the warmest, so that a few tasks at a time keep a few workers busy and leave the others asleep. No more tasks run
// at once than there are processors besides the one of the thread that submits them: any more would only take turns,
// and one that waits for its turn holds up those that follow its progress.
//
// A worker that a wake-up (for a task, or by a Progress) puts on the processor of the thread that woke it moves to
// another processor that the process may use. When every processor is busy, as with other programs running at a lower
// priority, the system wakes a thread where its waker runs and leaves the two there, taking turns: two workers that
// follow each other's pictures then run no faster than one.
class WorkerPool {
 public:
  // Gets the index of the worker that runs it, to find that worker's scratch memory. Must not throw.
  using Task = std::function<void(int worker)>;

  // Starts as many of the workers as the system allows, and no more than there are processors: tasks that could not
  // run at once would only take memory and keep those that follow them waiting. Without any workers, Submit runs the
  // task itself as worker 0.
  explicit WorkerPool(int workers);
  // Finishes the tasks given, then joins the workers.
  ~WorkerPool();

  int workers() const { return static_cast<int>(threads_.size()); }
  // Whether it was for want of memory that fewer were started.
  bool ranOutOfMemory() const { return ranOutOfMemory_; }

  void Submit(Task task);

  // Returns when at most `unfinished` tasks are left. A finished task has also let go of all that it captured.
  void WaitUntilAtMost(int unfinished);
  void WaitUntilIdle() { WaitUntilAtMost(0); }

 private:
  struct Sleeper {
    Condition woken;
    bool called = false;
    bool hasTurn = false;  // Called for a task, and counted as running.
    int caller = -1;       // The processor of the thread that called it.
  };

  bool CreateWorkerThread();
  void Work(int worker, Sleeper& sleeper);

  Lock lock_;
  std::deque<Sleeper> sleepers_;  // By worker. A deque, so that adding one moves none.
  std::vector<int> idle_;         // The workers asleep, the last to fall asleep at the back.
  Condition taskFinished_;
  std::deque<Task> tasks_;
  int unfinished_ = 0;
  const int maxRunning_ = std::max(1, ProcessorCount() - 1);
  int running_ = 0;       // Tasks that run, and workers called to run one.
  int mostAwaited_ = -1;  // The highest count that a waiter waits for, or -1. Finished tasks wake nobody above it.
  bool stopping_ = false;
  bool ranOutOfMemory_ = false;
  std::vector<std::thread> threads_;
};

// Goes to the standard error stream.
[[gnu::format(printf, 1, 2)]] void DebugPrint(const char* format, ...);

}  // namespace quobrin
