// Fails each of a decoder's allocations in turn.

#include <array>
#include <mutex>

#include "contract/interfaces.h"
#include "support/allocation_faults.h"

namespace quobrin::test {
namespace {

// The host must not allocate while allocations fail.
void UseStaticLocks(OpenRecord& record) {
  // Locks are dealt out in turn from static storage, so nothing is allocated or freed for them;
  // the seventeenth shares the mutex of the first.
  static std::array<std::mutex, 16> locks;
  static size_t next = 0;
  record.createLock = [](void** lock) { *lock = &locks[next++ % locks.size()]; };
  record.destroyLock = NoOp;
}

class Allocation : public EachInterface {
 protected:
  struct Outcome {
    bool outOfMemory = false;
    size_t pictures = 0;
  };

  // Plays the whole clip while the allocation with the given ordinal fails, and goes on feeding
  // after an error, so that the decoder's behaviour after the failure is exercised too.
  Outcome PlayFailingAt(int64_t ordinal, uint32_t threads) const {
    Outcome outcome;
    const auto succeeds = [&](Status status) {
      outcome.outOfMemory |= status == E_OUTOFMEMORY;
      return status == S_OK;
    };
    const example::Format& format = *example::FindFormat(interface.name);
    const Settings settings{.threads = threads};
    example::AnyOpenRecord record = format.MakeOpenRecord(clip.header, settings);
    UseStaticLocks(record.common);
    example::Player player(format, clip.header, settings, [&](const FrameDescriptor&) { ++outcome.pictures; });

    // Declared last, so that the record and the player are built before failures start, and the
    // player is destroyed after this object is gone.
    const AllocationFaults faults({.failingOrdinal = ordinal});
    if (!succeeds(player.Open(record))) return outcome;
    for (const Packet& packet : packets) succeeds(player.Feed(packet));
    succeeds(player.Drain());
    return outcome;
  }
};

TEST_P(Allocation, AFailureIsReportedOrHarmlessAndLeaksNothing) {
  for (const uint32_t threads : {1, 3}) {
    if (threads > 1 && !interface.Has(kThreads)) return;
    // No allocation has the ordinal -1, so this run is undisturbed. Without it, those tables would
    // look like a leak in the first measured run.
    PlayFailingAt(-1, threads);  // Builds the tables that last for the process.
    for (int64_t ordinal = 0;; ++ordinal) {
      const int64_t liveBefore = LiveAllocations();
      const Outcome outcome = PlayFailingAt(ordinal, threads);
      // Measured before SCOPED_TRACE and the assertions, whose messages may allocate.
      const int64_t leaked = LiveAllocations() - liveBefore;

      SCOPED_TRACE(testing::Message() << "allocation " << ordinal << " with " << threads << " threads");
      ASSERT_EQ(leaked, 0);
      ASSERT_TRUE(outcome.outOfMemory || outcome.pictures == expected.size());
      // A run in which nothing was struck made fewer allocations than the ordinal asks for, so
      // each of them has had its turn.
      if (!AllocationFaults::Struck()) {
        // Shows that failures were injected at all: at least ordinals 0, 1 and 2 must have struck.
        ASSERT_GT(ordinal, 2);
        break;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(All, Allocation, testing::ValuesIn(kInterfaces), EachInterface::Name);

}  // namespace
}  // namespace quobrin::test
