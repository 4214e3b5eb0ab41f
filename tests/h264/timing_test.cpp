#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "h264/output_queue.h"
#include "stream_writer.h"
#include "support/test_host.h"

namespace quobrin::h264 {
namespace {

constexpr int kPictures = 100'000;

enum class Clock { kVui, kNone, kSetRate };
enum class Coding { kFrames, kFields, kMixed };

struct TimingCase {
  FrameRate rate;
  Clock clock;
  Coding coding;
};

std::string NameOf(const testing::TestParamInfo<TimingCase>& info) {
  const TimingCase& c = info.param;
  const char* const clock = c.clock == Clock::kVui ? "Vui" : c.clock == Clock::kNone ? "NoClock" : "SetRate";
  const char* const coding = c.coding == Coding::kFrames ? "Frames" : c.coding == Coding::kFields ? "Fields" : "Mixed";
  return clock + std::to_string(c.rate.numerator) + "by" + std::to_string(c.rate.denominator) + coding;
}

// The VUI clock of a stream at `rate`: a tick is half a frame, as encoders write it.
Vui TimedVui(FrameRate rate) {
  return {.hasTiming = true, .numUnitsInTick = rate.denominator, .timeScale = 2 * rate.numerator};
}

// Whether `time` is at most half a unit from `numerator` / `denominator` units, in exact arithmetic.
testing::AssertionResult Near(uint64_t time, int64_t numerator, int64_t denominator) {
  const int64_t error = static_cast<int64_t>(time) * denominator - numerator;
  if (2 * std::abs(error) <= denominator) return testing::AssertionSuccess();
  return testing::AssertionFailure() << time << " is not " << numerator << " / " << denominator << " rounded";
}

class H264MadeUpTimes : public testing::TestWithParam<TimingCase> {
 protected:
  // The timing of frame `i`, coded as a frame or as a field pair.
  PictureTiming TimingOf(int i) const {
    const TimingCase& c = GetParam();
    const bool fields = c.coding == Coding::kFields || (c.coding == Coding::kMixed && i % 3 != 0);
    const Vui vui = c.clock == Clock::kVui ? TimedVui(c.rate) : Vui();
    const std::optional<FrameRate> rate = c.clock == Clock::kSetRate ? std::optional(c.rate) : std::nullopt;
    if (!fields) return H264PictureDuration(vui, kFrame, {}, rate);
    return CombineFieldTiming(H264PictureDuration(vui, kTopField, {}, rate),
                              H264PictureDuration(vui, kBottomField, {}, rate));
  }
};

TEST_P(H264MadeUpTimes, StayWithinAMillisecondOfTheExactTime) {
  const FrameRate rate = GetParam().rate;
  OutputClock clock;
  for (int64_t i = 0; i < kPictures; ++i) {
    PictureTiming timing = TimingOf(static_cast<int>(i));
    clock.AssignTime(timing);
    ASSERT_EQ(timing.timestamp.timeScale, 1000U);
    ASSERT_TRUE(Near(timing.timestamp.time, i * rate.denominator * 1000, rate.numerator)) << i;
  }
}

TEST_P(H264MadeUpTimes, StartAgainFromATimeOfTheHosts) {
  const FrameRate rate = GetParam().rate;
  constexpr int kHostsAt = kPictures / 2;
  constexpr MediaTimestamp kHosts = {.present = 1, .timeScale = 90000, .time = 987'654'321};
  OutputClock clock;
  for (int64_t i = 0; i < kPictures; ++i) {
    PictureTiming timing = TimingOf(static_cast<int>(i));
    if (i == kHostsAt) timing.timestamp = kHosts;
    clock.AssignTime(timing);
    if (i < kHostsAt) continue;
    ASSERT_EQ(timing.timestamp.timeScale, 90000U);
    if (i == kHostsAt) {
      ASSERT_EQ(timing.timestamp.time, kHosts.time);
    }
    const int64_t exact =
        static_cast<int64_t>(kHosts.time) * rate.numerator + (i - kHostsAt) * rate.denominator * 90000;
    ASSERT_TRUE(Near(timing.timestamp.time, exact, rate.numerator)) << i;
  }
}

constexpr FrameRate kRates[] = {{30000, 1001}, {24000, 1001}, {60000, 1001}, {25, 1}};

std::vector<TimingCase> Cases() {
  std::vector<TimingCase> cases;
  for (const Coding coding : {Coding::kFrames, Coding::kFields, Coding::kMixed}) {
    for (const FrameRate rate : kRates) {
      cases.push_back({rate, Clock::kVui, coding});
      cases.push_back({rate, Clock::kSetRate, coding});
    }
    // Without a clock every stream runs at 30000/1001.
    cases.push_back({{30000, 1001}, Clock::kNone, coding});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Clocks, H264MadeUpTimes, testing::ValuesIn(Cases()), NameOf);

// Film carried at 60000/1001 fields a second by 3:2 pulldown: four frames take ten fields (H.264 table E-6).
TEST(H264MadeUpTimes, CountRepeatedFields) {
  Vui vui = TimedVui({30000, 1001});
  vui.picStructPresent = true;
  constexpr int kPattern[] = {5, 4, 6, 3};  // Top-bottom-top, bottom-top, bottom-top-bottom, top-bottom.
  constexpr int kFields[] = {3, 2, 3, 2};
  OutputClock clock;
  int64_t fields = 0;
  for (int i = 0; i < kPictures; ++i) {
    PictureTiming timing = H264PictureDuration(vui, kFrame, {.picStruct = kPattern[i % 4]}, std::nullopt);
    clock.AssignTime(timing);
    ASSERT_TRUE(Near(timing.timestamp.time, fields * 1001, 60)) << i;
    fields += kFields[i % 4];
  }
}

// Without a fixed rate, a frame's removal delay counts ticks from the frame that began the buffering period, if that
// frame's time goes back to one of the host's. Otherwise the frames follow their durations.
TEST(H264MadeUpTimes, CountRemovalDelaysFromTheBufferingPeriod) {
  Vui vui = TimedVui({25, 1});
  vui.nalHrd.emplace();
  for (const bool hosts : {true, false}) {
    OutputClock clock;
    PictureTiming first = H264PictureDuration(vui, kFrame, {.bufferingPeriod = true}, std::nullopt);
    first.timestamp = {.present = hosts, .timeScale = 90000, .time = 1000};
    clock.AssignTime(first);
    for (uint32_t i = 1; i < kPictures; ++i) {
      // Three ticks, where a frame lasts two.
      PictureTiming timing = H264PictureDuration(vui, kFrame, {.cpbRemovalDelay = 3 * i}, std::nullopt);
      clock.AssignTime(timing);
      ASSERT_EQ(timing.timestamp.time, hosts ? 1000 + 5400 * uint64_t{i} : 40 * uint64_t{i}) << i;
    }
  }
}

// A removal delay counts ticks of the VUI clock, also when the host has set a rate of its own for the durations.
TEST(H264MadeUpTimes, CountRemovalDelaysInTicksOfTheVuiClock) {
  Vui vui = TimedVui({25, 1});
  vui.nalHrd.emplace();
  const FrameRate hosts = {30, 1};
  OutputClock clock;
  PictureTiming first = H264PictureDuration(vui, kFrame, {.bufferingPeriod = true}, hosts);
  first.timestamp = {.present = 1, .timeScale = 1000, .time = 500};
  clock.AssignTime(first);
  PictureTiming later = H264PictureDuration(vui, kFrame, {.cpbRemovalDelay = 3}, hosts);
  clock.AssignTime(later);
  EXPECT_EQ(later.timestamp.time, 560U);  // Three ticks of 20 ms.
  PictureTiming untimed = H264PictureDuration(Vui(), kFrame, {.cpbRemovalDelay = 3}, hosts);
  EXPECT_EQ(untimed.removalTick, FieldTick(hosts));  // Without a VUI clock, the ticks of the durations.
}

TEST(H264MadeUpTimes, TakeNoClockFromAVuiThatNeverTicks) {
  for (const Vui& vui : {Vui{.hasTiming = true, .numUnitsInTick = 0, .timeScale = 50},
                         Vui{.hasTiming = true, .numUnitsInTick = 1, .timeScale = 0}}) {
    const PictureTiming timing = H264PictureDuration(vui, kFrame, {}, std::nullopt);
    EXPECT_EQ(timing.tick, FieldTick(kDefaultFrameRate));
    EXPECT_EQ(timing.ticks, 2U);
  }
}

}  // namespace
}  // namespace quobrin::h264

namespace quobrin::test {
namespace {

// Frames coded as field pairs and as frames, without VUI timing: each lasts 1001/30000 s.
TEST(H264Times, StepByAFrameWhetherCodedAsFieldsOrAsAFrame) {
  const std::vector<uint64_t> times = Times(DecodeClip("h264", LoadClip("h264/fields.h264")));
  ASSERT_EQ(times.size(), 30U);
  for (int64_t i = 0; i < std::ssize(times); ++i) EXPECT_TRUE(h264::Near(times[i], i * 1001, 30)) << i;
}

// The first pic_timing message comes before the SPS that it is read with is active.
TEST(H264Times, ReadTheFirstPictureTimingMessage) {
  StreamWriter stream({.width = 1, .bufferSize = 3});
  stream.Sei(1, BitWriter().Put(0, 8).Put(0, 8).Put(7, 4).Put("000"));  // Shown twice.
  stream.Intra({.idr = true}, {10}).Skipped({.frameNum = 1}, 1);
  // A tick is 20 ms.
  EXPECT_EQ(Times(DecodeClip("h264", {.packets = stream.packets})), (std::vector<uint64_t>{0, 80}));
}

// Skipping a reference drops the pictures up to the next IDR picture, but the clock goes on: times never go back. A
// frame lasts two ticks of 20 ms.
TEST(H264Times, GoOnAfterTheHostSkipsAReference) {
  StreamWriter stream({.width = 1, .bufferSize = 3});
  stream.Intra({.idr = true}, {10}).Skipped({.frameNum = 1}, 1).Skipped({.frameNum = 2}, 1);
  stream.Intra({.idr = true}, {20}).Skipped({.frameNum = 1}, 1);
  TestHost host("h264");
  int asked = 0;
  host.SetDecide([&](FrameClass, const MediaTimestamp&) { return FrameDecision{.skip = ++asked == 3}; });
  ASSERT_EQ(host.Open(), S_OK);
  EXPECT_EQ(Times(host.Play(stream.packets)), (std::vector<uint64_t>{0, 40, 80, 120}));
}

}  // namespace
}  // namespace quobrin::test
