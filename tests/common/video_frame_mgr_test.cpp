/*
 * Checks how a pool of pictures shares them between a decoder, which takes free ones and queues
 * them for output, and a host, which pops and releases them. A picture returns to the pool once
 * neither side holds it, and recycling it drops its own reference to another picture. The host's
 * calls must therefore affect only holds that the host really has.
 */
#include "common/video_frame_mgr.h"

#include <gtest/gtest.h>

#include <thread>

#include "formats.h"

namespace quobrin::test {
namespace {

struct Record {
  void Recycle() { other = {}; }

  PoolRef<Record> other;
};

using Pool = VideoFrameMgr<Record>;

OpenRecord WithLocks() { return example::FindFormat("vp6")->MakeOpenRecord({}, {}).common; }

TEST(VideoFrameMgr, PicturesLeaveInQueueOrderAndOnlyOnce) {
  Pool pool(WithLocks(), 2);
  const Pool::Ref first = pool.PopFree();
  const Pool::Ref second = pool.PopFree();
  EXPECT_FALSE(pool.PopFree());

  EXPECT_TRUE(pool.QueueOutput(second));
  EXPECT_TRUE(pool.QueueOutput(first));
  // Already queued once, so it is refused and the count stays at 2.
  EXPECT_FALSE(pool.QueueOutput(second));
  EXPECT_EQ(pool.GetQueuedOutputCount(), 2U);
  EXPECT_EQ(pool.PopOutput(), second.get());
  EXPECT_EQ(pool.PopOutput(), first.get());
  EXPECT_EQ(pool.PopOutput(), nullptr);
}

TEST(VideoFrameMgr, TheHostCanReleaseOnlyWhatItHolds) {
  Pool pool(WithLocks(), 1);
  Pool::Ref reference = pool.PopFree();
  pool.QueueOutput(reference);
  const FrameDescriptor frame{.picture = pool.PopOutput()};
  pool.FlushOutput();

  // The test's reference, the host's hold from PopOutput and this one make 3. FlushOutput took
  // nothing away, since the picture had already left the queue.
  EXPECT_EQ(pool.AddRefFrame(frame), 3);
  EXPECT_EQ(pool.ReleaseFrame(frame), 2);
  EXPECT_EQ(pool.ReleaseFrame(frame), 1);
  // The host has no hold left, so neither this release nor the AddRefFrame after it may count. The
  // first would free a picture that `reference` still uses, the second would keep it from
  // returning to the pool.
  pool.ReleaseFrame(frame);
  pool.AddRefFrame(frame);
  pool.ReleaseFrame({.picture = &pool});
  EXPECT_EQ(pool.GetFramePoolCount(), 0U);
  reference = {};
  EXPECT_EQ(pool.GetFramePoolCount(), 1U);
}

TEST(VideoFrameMgr, APictureLetsGoOfThoseItHolds) {
  Pool pool(WithLocks(), 2);
  Pool::Ref outer = pool.PopFree();
  outer->other = pool.PopFree();
  pool.QueueOutput(outer);
  // From here on only the host keeps the outer picture alive, and only the outer picture keeps the
  // inner one.
  outer = {};
  const FrameDescriptor frame{.picture = pool.PopOutput()};

  testing::internal::CaptureStderr();
  pool.WarnOfOutstandingFrames();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "VideoFrameMgr: delete called with 2 outstanding frames\n");
  pool.ReleaseFrame(frame);
  EXPECT_EQ(pool.GetFramePoolCount(), 2U);
}

TEST(VideoFrameMgr, TheHostMayFetchAndReleaseOnAnotherThread) {
  constexpr int kPictures = 2000;
  Pool pool(WithLocks(), 3);
  std::thread host([&] {
    for (int shown = 0; shown < kPictures; std::this_thread::yield()) {
      const FrameDescriptor frame{.picture = pool.PopOutput()};
      shown += frame.picture != nullptr;
      // Also called with a null picture when nothing was queued, which must do no harm.
      pool.ReleaseFrame(frame);
    }
  });
  Pool::Ref reference;
  for (int decoded = 0; decoded < kPictures; std::this_thread::yield()) {
    Pool::Ref next = pool.PopFree();
    // `next` is empty while the pool is exhausted; QueueOutput must then answer false, or the
    // count would run ahead and the host would wait forever.
    decoded += pool.QueueOutput(next);
    if (next) reference = next;
  }
  host.join();
  // The last picture is still held by `reference`, which leaves 2 of 3.
  EXPECT_EQ(pool.GetFramePoolCount(), 2U);
}

}  // namespace
}  // namespace quobrin::test
