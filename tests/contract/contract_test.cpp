// What a host may expect of every decoder.

#include <gmock/gmock.h>

#include <thread>

#include "common/platform.h"
#include "contract/interfaces.h"
#include "support/kernels.h"

namespace quobrin::test {
namespace {

class Contract : public EachInterface {
 protected:
  // What follows an interruption may be short of pictures, but must end like an undisturbed run.
  void ExpectToEndAsExpected(const Pictures& pictures) const {
    // Pictures from before the interruption may come first, so only the tail is compared: of 37
    // pictures with 30 expected, the first 7 are ignored. The size check keeps the iterator from
    // moving before the beginning.
    ASSERT_GE(pictures.size(), expected.size());
    EXPECT_EQ(Pictures(pictures.end() - std::ssize(expected), pictures.end()), expected);
  }

  void ExpectUnopened(bool hasDecoded = false) {
    EXPECT_EQ(host.DecodeOnly(packets[0]), interface.unopened.decode);
    EXPECT_EQ(host.Flush(), interface.unopened.flush);
    FrameDescriptor frame{};
    // A decoder that wraps engines has chosen one by the time it has decoded, and GetFrame then
    // gives that engine's answer even after Close.
    EXPECT_EQ(host.api().GetFrame(host.decoder(), 1, &frame),
              hasDecoded && interface.Has(kWrapsEngines) ? E_UNEXPECTED : interface.unopened.getFrame);

    // None of these may follow the pointer, or report a stream.
    frame.picture = &frame;
    // Failures are negative and S_OK is 0, so a positive answer would be a reference count for
    // something that is not a picture.
    EXPECT_LE(host.api().AddRefFrame(host.decoder(), &frame), 0);
    EXPECT_LE(host.api().ReleaseFrame(host.decoder(), &frame), 0);
    EXPECT_LE(host.SetParam(kParamDiscontinuity, uint32_t{1}), 0);
    H264StreamInfo info{};
    EXPECT_LT(host.GetInfo(kInfoStreamInfo, info), 0);
    uint32_t dropped = 0;
    const SourceRecord source{.size = sizeof source};
    EXPECT_LT(host.api().DecodeFromSource(host.decoder(), &source, nullptr, &dropped, nullptr), 0);
  }

  // Feeds the packets, calling `whenFull` instead of fetching. Returns how often that was.
  int FeedUntilFull(TestHost& player, const std::function<void()>& whenFull) const {
    int refusals = 0;
    const auto feed = [&](const Packet& packet, uint32_t flags) {
      // Decode moves the offset on, so a repeated call resumes where the refused one stopped, and
      // a packet is done when the offset reaches its end.
      for (size_t offset = 0;;) {
        const Status status = player.Decode(packet, offset, flags);
        if (status == DEC_E_NO_FREE_FRAME) {
          // Turns an endless wait into a failure. The assertion leaves only the lambda, so later
          // packets are still tried.
          ASSERT_LT(++refusals, 100000) << "the pool never empties";
          whenFull();
        } else if (status != S_OK || offset == packet.bytes.size()) {
          return;
        }
      }
    };
    for (const Packet& packet : packets) feed(packet, 0);
    // Streams that do not come as whole frames need an empty packet marked as the end to bring out
    // their last pictures. It too is repeated while the pool is full.
    if (example::FindFormat(interface.name)->feeding != example::Feeding::kFrames) feed({}, kInputEndOfStream);
    return refusals;
  }

  TestHost host{interface.name, clip.header};
};

TEST_P(Contract, RefusesCallsUnlessOpenAndOpensAgainAfterClose) {
  ASSERT_EQ(host.Create(), S_OK);
  ExpectUnopened();
  EXPECT_LT(host.api().Open(host.decoder(), nullptr), 0);
  ExpectUnopened();

  ASSERT_EQ(host.Open(), S_OK);
  // The refused second Open must leave the open decoder usable, as the packets that follow show.
  EXPECT_EQ(host.Open(), E_UNEXPECTED);
  for (const Packet& packet : packets.first(packets.size() / 2)) host.Feed(packet);
  EXPECT_EQ(host.api().Close(host.decoder()), S_OK);
  ExpectUnopened(true);

  // The first half left pictures behind, which would otherwise precede those of the second run.
  host.pictures.clear();
  ASSERT_EQ(host.Open(), S_OK);
  EXPECT_EQ(host.Play(packets), expected);
}

TEST_P(Contract, RefusesRecordsThatItCannotServe) {
  example::AnyOpenRecord record = host.MakeOpenRecord();
  record.common.leaveLock = nullptr;
  EXPECT_EQ(host.Open(record) == S_OK, interface.Has(kOptionalLocks));
  host.api().Close(host.decoder());

  // Refused or reduced, but not attempted.
  record = host.MakeOpenRecord();
  // Adding the decoder's own pictures to this would wrap around in 32 bits: with 3 more the sum is
  // 1, a pool far too small.
  record.common.extraPictures = UINT32_MAX - 1;
  if (host.Open(record) == S_OK) {
    EXPECT_EQ(host.Play(packets), expected);
  } else {
    ExpectUnopened();
  }
}

TEST_P(Contract, RefusesNullPointers) {
  ASSERT_EQ(host.Open(), S_OK);
  const DecoderInterface& api = host.api();
  const RealVideoDecodeInput input{};
  const uint8_t data[4] = {};
  uint32_t word = 0;
  EXPECT_EQ(api.Decode(host.decoder(), nullptr, data, 4, &word, &word, &word, &word),
            interface.Has(kWrapsEngines) ? E_INVALIDARG : interface.nullArgument);
  EXPECT_EQ(api.Decode(host.decoder(), &input.common, nullptr, 4, &word, &word, &word, &word), interface.nullArgument);
  EXPECT_EQ(api.Decode(host.decoder(), &input.common, data, 4, &word, &word, nullptr, &word), interface.nullArgument);
  EXPECT_LT(api.DecodeFromSource(host.decoder(), nullptr, &word, &word, &word), 0);
  EXPECT_LT(api.GetFrame(host.decoder(), 1, nullptr), 0);
  EXPECT_LT(api.ReleaseFrame(host.decoder(), nullptr), 0);
  EXPECT_LT(api.GetInfo(host.decoder(), kInfoStreamInfo, nullptr, sizeof(StreamInfo), &word), 0);
  EXPECT_LT(api.SetParam(host.decoder(), kParamDiscontinuity, nullptr, 4), 0);
  EXPECT_EQ(Failed(api.Probe(host.decoder(), nullptr, 4, kProbeData, nullptr, 0, nullptr, nullptr)),
            !interface.Has(kBlindProbe));
  EXPECT_EQ(host.GetInfo(0x12345, word), E_NOT_FOUND);
  // None of the refused calls may have changed the decoder's state, so the clip still decodes in
  // full.
  EXPECT_EQ(host.Play(packets), expected);
}

TEST_P(Contract, ACallRefusedByAFullPoolCanBeRepeated) {
  ASSERT_EQ(host.Open(), S_OK);
  // Pictures are fetched only when a call is refused. A decoder that does not refuse goes on
  // without a free picture, and the pictures it could not store are missing at the end.
  const int refusals = FeedUntilFull(host, [&] { host.Fetch(); });
  host.Fetch();
  if (interface.Has(kLosesWhenFull)) {
    EXPECT_EQ(refusals, 0);
    EXPECT_LT(host.pictures.size(), expected.size());
  } else {
    EXPECT_GT(refusals, 0);
    EXPECT_EQ(host.pictures, expected);
  }
}

TEST_P(Contract, HeldPicturesOutlastFlushAndASizeChange) {
  // The two held pictures stay out of the pool for the rest of the test, so the decoder needs
  // spare ones to go on.
  host.settings().extraPictures = 3;
  ASSERT_EQ(host.Open(), S_OK);
  Pictures held;
  for (size_t i = 0; i < packets.size() && held.size() < 2; ++i) {
    host.DecodeOnly(packets[i]);
    // The size is tested before Hold is called; the other way round, a third picture would be
    // fetched and its hold lost.
    for (std::optional<Picture> next; held.size() < 2 && (next = host.Hold());) held.push_back(*next);
  }
  ASSERT_EQ(held.size(), 2U);
  // The extra reference and the release cancel out, leaving one hold. Where AddRefFrame does
  // nothing, the release would give up the only hold.
  if (!interface.Has(kNoAddRefFrame)) {
    EXPECT_GE(host.api().AddRefFrame(host.decoder(), &held[0].frame), 0);
    host.Release(held[0]);
  }

  EXPECT_EQ(host.Flush(), S_OK);
  EXPECT_EQ(host.Play(packets), expected);
  if (interface.otherSize) {
    host.Flush();
    const Clip other = LoadClip(interface.otherSize);
    host.pictures.clear();
    EXPECT_EQ(host.Play(other.packets), DecodeClip(interface.name, other));
  }
  for (size_t i = 0; i < held.size(); ++i) {
    // Builds the picture anew from its frame, so that the comparison sees what the buffer holds
    // now, after the flush and the other stream.
    EXPECT_EQ(Picture(held[i].frame), expected[i]);
    EXPECT_GE(host.Release(held[i]), 0);
  }
}

TEST_P(Contract, ASurplusReleaseChangesNothing) {
  ASSERT_EQ(host.Open(), S_OK);
  for (const Packet& packet : packets) {
    host.Feed(packet);
    // These pictures have been released once already, and their buffers may be in use for later
    // ones, which a second release must not free.
    for (const Picture& released : host.pictures) host.Release(released);
  }
  EXPECT_EQ(host.Play({}), expected);
}

TEST_P(Contract, ResumesAtTheNextKeyPictureAfterFlushOrADiscontinuity) {
  for (const uint32_t threads : {1, 2, 8}) {
    for (const bool flush : {true, false}) {
      // Larger thread counts would be skipped as well, so the test ends here, whereas a missing
      // discontinuity skips only one case.
      if (threads > 1 && !interface.Has(kThreads)) return;
      if (!flush && interface.Has(kNoDiscontinuity)) continue;
      SCOPED_TRACE(testing::Message() << threads << " threads, flush " << flush);
      TestHost player(interface.name, clip.header, {.threads = threads});
      ASSERT_EQ(player.Open(), S_OK);
      for (const Packet& packet : packets.first(packets.size() / 2)) player.Feed(packet);
      EXPECT_EQ(flush ? player.Flush() : player.SetParam(kParamDiscontinuity, uint32_t{1}), S_OK);
      if (flush) {
        EXPECT_FALSE(player.Hold());
      }

      // Skips the middle of the clip, so the decoder gets data whose references it lacks. The full
      // clip after that begins with a key picture, from which the output must be right again.
      for (const Packet& packet : packets.last(packets.size() / 4)) player.Feed(packet);
      ExpectToEndAsExpected(player.Play(packets));
    }
  }
}

// Up to 28 bits flipped, none in the first packet, which opens the stream.
Clip Damaged(const Clip& clip, int round, Random& random) {
  Clip damaged = clip;
  // Rounds 0 to 9 flip 1, 4, 7 and so on up to 28 bits, then the cycle repeats. Flips can coincide
  // and cancel out, hence "up to".
  for (int i = 0; i < 1 + round % 10 * 3; ++i) {
    Bytes& bytes = damaged.packets[random.Between(1, static_cast<int>(damaged.packets.size()) - 1)].bytes;
    // Leaves the first 20 bytes of a packet as they are, and short packets altogether.
    if (bytes.size() > 40) bytes[random.Between(20, static_cast<int>(bytes.size()) - 1)] ^= 1 << i % 8;
  }
  return damaged;
}

TEST_P(Contract, PicturesDependNeitherOnTheCutNorOnPushOrPull) {
  ASSERT_EQ(host.Open(), S_OK);
  if (interface.Has(kPulls)) {
    EXPECT_EQ(host.Pull(packets), expected);
  } else {
    EXPECT_EQ(host.api().DecodeFromSource(host.decoder(), nullptr, nullptr, nullptr, nullptr), E_NOTIMPL);
  }
  if (!interface.Has(kAnyCut)) return;
  // The last size is 1 MiB, which hands over a smaller clip in one piece.
  for (const size_t pieceSize : {1, 2, 3, 7, 1 << 20}) {
    EXPECT_EQ(DecodeClip(interface.name, LoadClip(interface.clip, pieceSize)), expected) << pieceSize;
  }

  // Damage too, which may cut units short or join them, changes nothing.
  Random random;
  for (int round = 0; round < 10; ++round) {
    Bytes damaged;
    // The packets are joined first, so that the pieces cut below ignore the old boundaries.
    for (const Packet& packet : Damaged(clip, round, random).packets)
      damaged.insert(damaged.end(), packet.bytes.begin(), packet.bytes.end());
    const auto decode = [&](size_t pieceSize) {
      Clip pieces;
      for (size_t at = 0; at < damaged.size(); at += pieceSize) {
        pieces.packets.push_back({{damaged.begin() + at, damaged.begin() + std::min(damaged.size(), at + pieceSize)}});
      }
      return DecodeClip(interface.name, pieces);
    };
    // Nobody knows in advance what a damaged stream should show, so the uncut run sets the
    // standard for the others.
    const Pictures whole = decode(damaged.size());
    for (const size_t pieceSize : {1, 3, 7, 256}) EXPECT_EQ(decode(pieceSize), whole) << round << ", " << pieceSize;
  }
}

// What a damaged picture lacks comes from a picture that the decoder chooses, or is grey, and never from what a reused
// buffer held, which may be a picture of another stream.
TEST_P(Contract, DamagedPicturesShowNothingOfAStreamBeforeAFlush) {
  Random random;
  for (int round = 0; round < 40; ++round) {
    const Clip damaged = Damaged(clip, round, random);
    // A new decoder has no earlier pictures to show. The other one has its buffers full of the
    // intact clip, so anything left over from them would make the two results differ.
    const Pictures fresh = DecodeClip(interface.name, damaged);
    TestHost other(interface.name, clip.header);
    ASSERT_EQ(other.Open(), S_OK);
    other.Play(packets);
    other.Flush();
    other.pictures.clear();
    EXPECT_EQ(other.Play(damaged.packets), fresh) << round;
  }
}

// A call that drops pictures because the decoder does not serve the stream says so, and counts as failed.
TEST_P(Contract, SaysSoWhenItRefusesAStream) {
  ASSERT_EQ(host.Open(), S_OK);
  host.Play(packets);
  EXPECT_EQ(host.reportedFlags, 0U);
  if (!interface.refused) return;
  const Clip refused = LoadClip(interface.refused, 256);
  for (const bool pull : {false, true}) {
    if (pull && !interface.Has(kPulls)) continue;
    TestHost player(interface.name, refused.header);
    ASSERT_EQ(player.Open(), S_OK);
    // Refused both ways, since pushing and pulling must each report the refusal and yield no
    // picture.
    EXPECT_THAT(pull ? player.Pull(refused.packets) : player.Play(refused.packets), testing::IsEmpty()) << pull;
    EXPECT_EQ(player.reportedFlags, kDecodeRefused) << pull;
    DecodeStatistics statistics{};
    ASSERT_EQ(player.GetInfo(kInfoDecodeStatistics, statistics), S_OK);
    EXPECT_GT(statistics.failedCalls, 0U) << pull;
  }
}

TEST_P(Contract, DecodersRunSideBySideAndCloseInMidStream) {
  // The threads are joined when this vector is destroyed, at the end of the test, so the fixture
  // they refer to outlives them.
  std::vector<std::jthread> hosts;
  for (const uint32_t threads : {1, 2, 8}) {
    hosts.emplace_back([&, threads] {
      EXPECT_EQ(DecodeClip(interface.name, clip, {.threads = threads}), expected) << threads;
      // Stops after 1, 2, 4, 8 and more packets, and destroys the player without fetching or
      // draining, whatever its workers are doing.
      for (size_t fed = 1; fed < packets.size(); fed *= 2) {
        TestHost player(interface.name, clip.header, {.threads = threads});
        ASSERT_EQ(player.Open(), S_OK);
        for (const Packet& packet : packets.first(fed)) player.DecodeOnly(packet);
      }
    });
  }
}

TEST_P(Contract, AnotherThreadMayReleaseThePictures) {
  for (const uint32_t threads : {1, 2, 8}) {
    if (threads > 1 && !interface.Has(kThreads)) return;
    TestHost player(interface.name, clip.header,
                    {.threads = threads, .extraPictures = interface.Has(kLosesWhenFull) ? 99U : 2U});
    ASSERT_EQ(player.Open(), S_OK);
    Pictures shown;
    // With a single worker, pictures are stored in the order of submission and `shown` needs no
    // lock; it is read only after WaitUntilIdle.
    WorkerPool display(1);
    const auto show = [&] {
      for (FrameDescriptor frame{}; player.api().GetFrame(player.decoder(), 1, &frame) == S_OK;) {
        // The frame is captured by value because the loop reuses it, and it is turned into a
        // Picture before the release gives the buffer back.
        display.Submit([&, frame](int /*worker*/) { player.Release(shown.emplace_back(frame)); });
      }
      // Gives the display thread time to release something. It also stretches the 100000 refusals
      // allowed to at least 10 seconds.
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    };
    FeedUntilFull(player, show);
    show();
    display.WaitUntilIdle();
    EXPECT_EQ(shown, expected) << threads;
  }
}

INSTANTIATE_TEST_SUITE_P(All, Contract, testing::ValuesIn(kInterfaces), EachInterface::Name);

}  // namespace
}  // namespace quobrin::test
