// Both decoders as a host sees them: real clips, scale modes, times, information and probing.

#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>

#include "h263/stream_writer.h"
#include "support/test_host.h"

namespace quobrin::test {
namespace {

using testing::ElementsAre;

// `format` picks the decoder, while `name` finds both the clip and the .yuv file that its last
// picture is compared with.
struct ClipCase {
  const char* format;
  std::string name;
  const char* extension;

  Clip Load() const { return LoadClip("h263/" + name + extension); }
};

const ClipCase kClips[] = {
    {"h263", "annexes", ".h263"}, {"h263", "fine", ".h263"}, {"h263", "sorenson", ".ivf"}, {"mp43", "mp43", ".ivf"}};

// The inverse DCTs differ in their rounding, and the differences add up over the inter pictures.
TEST(H263Host, ClipsEndInTheReferencePicture) {
  for (const ClipCase& clip : kClips) {
    const Pictures pictures = DecodeClip(clip.format, clip.Load());
    ASSERT_EQ(pictures.size(), 8U) << clip.name;
    EXPECT_GT(WorstPsnr(std::span(pictures).last(1), LoadFile("h263/" + clip.name + ".yuv")), 50) << clip.name;
  }
}

// The samples of a full picture that a scale mode keeps.
Bytes Thinned(const Picture& full, int plane, DecodeScaleMode mode) {
  Bytes samples;
  // Half width keeps all rows and half height keeps all columns, while kScaleHalfBoth thins both.
  // A 32 by 32 plane leaves 512, 512 or 256 samples.
  for (int y = 0; y < full.height(plane); y += mode == kScaleHalfWidth ? 1 : 2) {
    for (int x = 0; x < full.width(plane); x += mode == kScaleHalfHeight ? 1 : 2)
      samples.push_back(full.At(plane, x, y));
  }
  return samples;
}

// Inter pictures drift at a reduced size, unless their blocks are flat and move by whole samples of it.
TEST(H263Host, ReducedSizesFollowTheFullPictures) {
  const Header header = {.type = 1, .width = 32, .height = 32};
  // Vectors count half samples, and both predictions are 0 here. (24, 8) is 12 by 4 samples in
  // luma and 6 by 2 in chroma, which is still a whole 3 by 1 at half size; (-8, -16) ends as -1 by
  // -2. The one coefficient is a DC, so its block stays flat.
  BitWriter moved = PutHeader(header).Put("0 1 1011").PutCode(kMvdCodes, 24).PutCode(kMvdCodes, 8).Put("0111 1");
  moved.Put("1 0 1 11").PutCode(kMvdCodes, -8).PutCode(kMvdCodes, -16).Put("1");
  const Clip flat = ClipOf({IntraPicture(header, false), moved});

  for (const DecodeScaleMode mode : {kScaleHalfHeight, kScaleHalfWidth, kScaleHalfBoth}) {
    const auto worstPsnr = [mode](const char* format, const Clip& clip, size_t index) {
      const Pictures full = DecodeClip(format, clip);
      const Pictures reduced = DecodeClip(format, clip, {.scaleMode = mode});
      EXPECT_EQ(reduced.size(), full.size());
      const auto psnr = [&](int plane) {
        return Psnr(reduced.at(index).samples[plane], Thinned(full.at(index), plane, mode));
      };
      return std::min({psnr(0), psnr(1), psnr(2)});
    };
    // Only the intra picture at index 0 is compared for the real clips, because their later
    // pictures drift. The flat clip must match exactly in its inter picture.
    for (const ClipCase& clip : kClips) EXPECT_GT(worstPsnr(clip.format, clip.Load(), 0), 27) << clip.name << mode;
    EXPECT_EQ(worstPsnr("h263", flat, 1), INFINITY) << mode;
  }
}

class H263Stream : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(host.Open(), S_OK); }

  // 20 by 10 samples take two macroblocks, so the tests expect the coded size of 32 by 16.
  // `header` must be declared before `intra` and `inter`, whose initialisers read it.
  const Header header = {.syntax = Syntax::kSorenson, .width = 20, .height = 10};
  const Bytes intra = IntraPicture(header).bytes();
  const Bytes inter = SkippedPicture(header).bytes();
  TestHost host{"h263"};
};

TEST_F(H263Stream, ANewScaleWaitsForAnIntraPicture) {
  host.Feed({intra});
  host.Feed({inter});
  // The setting changes between an inter and an intra picture. The pictures of the two Feed calls
  // are in the result of Play as well, which makes four: two 32 wide, then two 16 wide.
  host.settings().scaleMode = kScaleHalfWidth;
  const Pictures& pictures = host.Play(std::vector<Packet>{{intra}, {inter}});
  ASSERT_EQ(pictures.size(), 4U);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(pictures[i].width(), i < 2 ? 32 : 16);
}

TEST_F(H263Stream, TimesGoOnFromTheLastInputThatHadOneAndCountDisposablePictures) {
  // Type 2 is the disposable picture. It is not given out, so six packets make five times, but it
  // still takes its 33.37 ms: the picture after it comes at kLate + 100, not kLate + 67. kLate
  // does not fit in 32 bits, so a time cut short would show.
  const Bytes disposable = SkippedPicture(header, 2).bytes();
  constexpr int64_t kLate = int64_t{1} << 33;
  EXPECT_THAT(Times(host.Play(std::vector<Packet>{{intra}, {inter}, {inter, kLate}, {inter}, {disposable}, {inter}})),
              ElementsAre(0, 33, kLate, kLate + 33, kLate + 100));
}

// The end of the stream starts the clock again from 0.
TEST_F(H263Stream, ARepeatedCallGivesItsTimeToOnePicture) {
  // Seven pictures share one packet and its time of 500. Only the first may take it; the others
  // count on from it at 30000/1001 pictures a second, so the third is at 566.7, rounded to 567.
  Packet packet = {intra, 500};
  for (int count = 0; count < 6; ++count) packet.bytes.insert(packet.bytes.end(), inter.begin(), inter.end());
  host.Feed(packet, kInputEndOfStream);
  EXPECT_THAT(Times(host.pictures), ElementsAre(500, 533, 567, 600, 633, 667, 700));
  host.pictures.clear();
  EXPECT_THAT(Times(host.Play(std::vector<Packet>{{intra}, {inter}, {inter}})), ElementsAre(0, 33, 67));
}

TEST_F(H263Stream, AnOverlongPictureIsRefused) {
  Packet overlong = {intra};
  // The 0xFF bytes hold no start code, which needs 16 zero bits, so nothing in the packet ends
  // this picture. The pictures around it must still come out.
  overlong.bytes.resize(513 * 1024, 0xFF);
  EXPECT_EQ(host.Play(std::vector<Packet>{{intra}, {inter}}).size(), 2U);
  EXPECT_EQ(host.reportedFlags, 0U);
  host.pictures.clear();
  EXPECT_EQ(host.Play(std::vector<Packet>{{intra}, overlong, {inter}}).size(), 2U);
  EXPECT_EQ(host.reportedFlags, kDecodeRefused);
  EXPECT_EQ(host.Feed(overlong, kInputEndOfStream), S_OK);
  EXPECT_EQ(host.pictures.size(), 2U);
}

TEST_F(H263Stream, DescribesItself) {
  StreamInfo info;
  ASSERT_EQ(host.GetInfo(kInfoStreamInfo, info), S_OK);
  EXPECT_EQ(info.width, UINT32_MAX);
  EXPECT_EQ(std::u16string(info.codecName), u"H263");

  // Nothing is fetched, so the intra picture stays queued. The inter picture stays in the buffer
  // as bytes, since no start code has followed yet to show where it ends.
  host.DecodeOnly({intra});
  host.DecodeOnly({inter});
  ASSERT_EQ(host.GetInfo(kInfoStreamInfo, info), S_OK);
  EXPECT_EQ(info.width, 32U);
  EXPECT_EQ(std::u16string(info.codecName), u"Sorenson 263");
  EXPECT_EQ(std::u16string(info.sizeText), u"16p30000");
  BufferStateInfo state;
  ASSERT_EQ(host.GetInfo(kInfoBufferState, state), S_OK);
  EXPECT_EQ(state.queuedPictures, 1U);
  EXPECT_EQ(state.freePictures, 3U);
  EXPECT_EQ(state.bufferedBytes, inter.size());

  char16_t extensions[10];
  uint32_t written = 0;
  EXPECT_EQ(host.api().GetInfo(nullptr, kInfoExtensionList, extensions, 20, &written), E_POINTER);
  EXPECT_EQ(host.api().GetInfo(host.decoder(), kInfoExtensionList, extensions, 19, &written), E_INVALIDARG);
  EXPECT_EQ(host.api().GetInfo(host.decoder(), kInfoExtensionList, extensions, 20, &written), S_OK);
  EXPECT_EQ(written, 18U);
  EXPECT_EQ(host.SetParam(kParamFrameRate, FrameRate{25, 1}), E_NOT_FOUND);
}

TEST_F(H263Stream, ProbeScoresNamesAndCompletePictures) {
  StreamInfo info{};
  const auto probe = [&](const Bytes& sample, ProbeMode mode, const char16_t* name) {
    uint32_t score = 0;
    const Status status = host.api().Probe(host.decoder(), sample.data(), static_cast<uint32_t>(sample.size()), mode,
                                           name, 0, &score, &info);
    return std::pair(status, score);
  };
  EXPECT_EQ(probe({}, kProbeName, u"H263"), std::pair(S_OK, 0x7FFFU));
  EXPECT_EQ(probe({}, kProbeName, u"m4v"), std::pair(S_OK, 0U));
  EXPECT_EQ(probe(LoadFile("h263/annexes.h263"), kProbeData, nullptr), std::pair(S_OK, 0x7FFFFU));
  EXPECT_EQ(info.width, 64U);

  // 0x80 in 24 bits is 16 zeros and a one, the start code that completes the picture before it.
  // The data is then refused for its slices, but a known name still earns the score for names.
  const Bytes refused = IntraPicture({.modes = kSlices}).AlignWith(false).Put(0x80, 24).bytes();
  EXPECT_EQ(probe(refused, kProbeData, nullptr), std::pair(DEC_E_NOT_SUPPORTED, 0U));
  EXPECT_EQ(probe(refused, kProbeDataAndName, u"flv"), std::pair(S_OK, 0x7FFFU));
}

}  // namespace
}  // namespace quobrin::test
