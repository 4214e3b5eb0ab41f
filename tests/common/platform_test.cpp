#include "common/platform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#ifdef __linux__
#include <sched.h>
#endif

namespace quobrin::test {
namespace {

TEST(WorkerPool, TasksMayWaitForEarlierOnesAndAreGoneWhenIdle) {
  for (const int workers : {0, 1, 4}) {
    constexpr int kTasks = 200;
    Progress done;
    const auto order = std::make_shared<std::vector<int>>();
    WorkerPool pool(workers);
    for (int task = 0; task < kTasks; ++task) {
      pool.Submit([&done, order, task](int /*worker*/) {
        done.WaitFor(task);
        order->push_back(task);
        done.Publish(task + 1);
      });
    }
    pool.WaitUntilIdle();
    EXPECT_EQ(order.use_count(), 1);
    EXPECT_EQ(order->size(), size_t{kTasks});
    EXPECT_TRUE(std::is_sorted(order->begin(), order->end()));
  }
}

// Sleepers are woken only at the least level awaited, so one that waits for more must be woken again later.
TEST(Progress, EverySleeperWakesOnceItsLevelIsReached) {
  constexpr int kLevels = 12;
  Progress progress;
  std::vector<int> seen(2 * kLevels);
  std::vector<std::thread> sleepers;
  for (int i = 0; i < 2 * kLevels; ++i) {
    sleepers.emplace_back([&, i] {
      const int level = i % kLevels + 1;
      progress.WaitFor(level);
      seen[i] = progress.Reached(level) ? level : -1;
    });
  }
  for (int level = 1; level <= kLevels; level += 1 + level % 2) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    progress.Publish(level);
  }
  progress.Publish(Progress::kComplete);
  for (std::thread& sleeper : sleepers) sleeper.join();
  for (int i = 0; i < 2 * kLevels; ++i) EXPECT_EQ(seen[i], i % kLevels + 1);
}

// One that had to sleep is woken only at its level plus the margin, or at the end, however near that is.
TEST(Progress, ASleeperWakesOnlyPastItsMargin) {
  Progress progress(3);
  progress.Publish(1);
  progress.WaitFor(1);  // Reached: no sleep, no margin.
  std::atomic<int> woken = -1;
  std::thread sleeper([&] {
    woken = 0;
    progress.WaitFor(2);
    woken = 1;
    progress.WaitFor(Progress::kComplete - 1);
    woken = 2;
  });
  while (woken < 0) std::this_thread::yield();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // Asleep by now.
  for (const int level : {2, 3, 4}) progress.Publish(level);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(woken, 0);
  progress.Publish(5);
  while (woken == 0) std::this_thread::yield();
  progress.Publish(Progress::kComplete);
  sleeper.join();
  EXPECT_EQ(woken, 2);
}

#ifdef __linux__
// A container or the host may give the process fewer processors than the machine has.
TEST(WorkerPool, StartsNoMoreWorkersThanTheProcessorsAllowed) {
  cpu_set_t all;
  ASSERT_EQ(sched_getaffinity(0, sizeof(all), &all), 0);
  cpu_set_t one;
  CPU_ZERO(&one);
  for (int cpu = 0; CPU_COUNT(&one) == 0; ++cpu) {
    if (CPU_ISSET(cpu, &all)) CPU_SET(cpu, &one);
  }
  ASSERT_EQ(sched_setaffinity(0, sizeof(one), &one), 0);
  const int processors = ProcessorCount();
  const int workers = WorkerPool(4).workers();
  ASSERT_EQ(sched_setaffinity(0, sizeof(all), &all), 0);
  EXPECT_EQ(processors, 1);
  EXPECT_EQ(workers, 1);
}

// It moves off the processor it runs on, to one it may use, and may then use all of them again.
TEST(LeaveProcessor, MovesToAnotherAllowedProcessorOnlyWhereItRuns) {
  cpu_set_t all;
  ASSERT_EQ(sched_getaffinity(0, sizeof(all), &all), 0);
  if (CPU_COUNT(&all) < 2) GTEST_SKIP() << "one processor";
  std::thread([&] {
    const int first = CurrentProcessor();
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof(one), &one), 0);
    int elsewhere = 0;
    while (elsewhere == first || !CPU_ISSET(elsewhere, &all)) ++elsewhere;
    EXPECT_FALSE(LeaveProcessor(elsewhere));  // Not where it runs.
    EXPECT_FALSE(LeaveProcessor(first));      // Nowhere else to go.
    EXPECT_EQ(CurrentProcessor(), first);
    ASSERT_EQ(sched_setaffinity(0, sizeof(all), &all), 0);

    // The system may move the thread at any time by itself, so each try looks where it is first.
    bool left = false;
    for (int attempt = 0; attempt < 5 && !left; ++attempt) {
      const int here = CurrentProcessor();
      left = LeaveProcessor(here) && CurrentProcessor() != here;
    }
    EXPECT_TRUE(left);
    cpu_set_t after;
    ASSERT_EQ(sched_getaffinity(0, sizeof(after), &after), 0);
    EXPECT_TRUE(CPU_EQUAL(&after, &all));
  }).join();
}
#endif

TEST(WorkerPool, WaitingForSomeTasksReturnsWhenEnoughHaveFinished) {
  constexpr int kTasks = 6;
  Progress gate;
  std::atomic<int> finished = 0;
  WorkerPool pool(kTasks);
  for (int task = 0; task < kTasks; ++task) {
    pool.Submit([&, task](int /*worker*/) {
      gate.WaitFor(task + 1);
      ++finished;
    });
  }
  std::thread opener([&] {
    for (int level = 1; level <= kTasks; ++level) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      gate.Publish(level);
    }
  });
  for (int unfinished = kTasks - 1; unfinished >= 0; unfinished -= 2) {
    pool.WaitUntilAtMost(unfinished);
    EXPECT_GE(finished, kTasks - unfinished);
  }
  opener.join();
}

// Any more would only take turns. Tasks still queued when the pool goes are run first.
TEST(WorkerPool, RunsNoMoreTasksAtOnceThanThereAreOtherProcessors) {
  const int limit = std::max(1, ProcessorCount() - 1);
  std::atomic<int> running = 0;
  std::atomic<int> most = 0;
  std::atomic<int> finished = 0;
  {
    WorkerPool pool(limit + 4);
    for (int task = 0; task < 3 * (limit + 4); ++task) {
      pool.Submit([&](int /*worker*/) {
        const int now = ++running;
        for (int seen = most; seen < now && !most.compare_exchange_weak(seen, now);) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        --running;
        ++finished;
      });
    }
  }
  EXPECT_EQ(finished, 3 * (limit + 4));
  EXPECT_LE(most, limit);
}

}  // namespace
}  // namespace quobrin::test
