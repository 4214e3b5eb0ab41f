#include "common/platform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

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

}  // namespace
}  // namespace quobrin::test
