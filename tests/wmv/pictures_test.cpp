// The samples that streams decode to.

#include <gtest/gtest.h>

#include <algorithm>

#include "support/test_host.h"
#include "wmv/tables.h"
#include "wmv3_writer.h"

namespace quobrin::test {
namespace {

Pictures Decode(const Wmv3Writer& writer) { return DecodeClip("wmv", writer.clip()); }

// Takes the picture by value, so the caller's copy stays as it was. The map is applied to luma and
// chroma alike, and its result is clipped.
template <typename Map>
Picture Mapped(Picture picture, Map map) {
  for (Bytes& plane : picture.samples) {
    for (uint8_t& sample : plane) sample = ClipPixel(map(sample));
  }
  return picture;
}

// Doubles the distance from 128: 100 becomes 72, while 200 would become 272 and is clipped to 255.
Picture Expanded(const Picture& picture) {
  return Mapped(picture, [](int sample) { return (sample - 128) * 2 + 128; });
}

TEST(WmvPictures, EqualTheReference) {
  const struct {
    const char* name;
    uint32_t crc;
  } kCases[] = {
      {"wmv2", 0x927DC2CD},
      {"wmv2-tools", 0x0DDFFC54},
      {"wmv2-intrax8", 0xDB7C5276},
      {"wmv3-b-pictures", 0x6BB34632},
      {"wmv3-early-header", 0xA1E85CF9},
      {"wmv3-fading", 0xDC3D0D41},
      {"wmv3-loop-filter", 0x4137C6E5},
      {"wmv3-narrow-16x64", 0xC9A3CB46},
      {"wmv3-overlap-dquant", 0xD75BCD83},
      {"wmv3-unaligned-54x38", 0xA8E1C887},
      {"wmv3-vector-modes", 0xEA8BF43E},
  };
  for (const auto& [name, crc] : kCases) {
    // One checksum covers all pictures of a clip, so a failure names the clip but not the picture.
    EXPECT_EQ(Crc32(DecodeClip("wmv", LoadClip(std::string("wmv/") + name + ".ivf"))), crc) << name;
  }
}

// The reference has other inverse transforms for these, so samples may be one off.
TEST(WmvPictures, ComeCloseToTheReference) {
  for (const std::string name : {"wmv/mp42", "wmv/wmv1", "wmv/wmv1-inter-intra", "wmv/wmv2-split-transforms"}) {
    const Clip clip = LoadClip(name + ".ivf");
    const Pictures pictures = DecodeClip("wmv", clip);
    ASSERT_EQ(pictures.size(), clip.packets.size()) << name;
    // Only the last picture is compared, as errors carried along by prediction have had the most
    // time to gather there. If every sample were one off, the PSNR would be about 48 dB, so 50 dB
    // allows that for roughly two samples in three.
    EXPECT_GT(WorstPsnr({&pictures.back(), 1}, LoadFile(name + "-last.yuv")), 50) << name;
  }
}

TEST(WmvPictures, DoNotDependOnHowTheSameContentIsCoded) {
  const auto decode = [](const Wmv3Options& options) { return Decode(Wmv3Writer(options).Add("IPBP")); };
  const Pictures plain = decode({.height = 64, .bPictures = true});
  // Guards the comparisons below, which would also hold between empty lists.
  ASSERT_EQ(plain.size(), 4U);
  EXPECT_EQ(decode({.height = 64, .syncMarkers = true, .bPictures = true}), plain);
  EXPECT_EQ(decode({.height = 64, .perMbTables = true, .bPictures = true}), plain);

  const Pictures coarseEdges = decode({.height = 64, .dquant = 1, .bPictures = true});
  // Shows that the coarser edges change the samples. Otherwise the next comparison would pass even
  // if dquant were ignored.
  EXPECT_NE(coarseEdges, plain);
  EXPECT_EQ(decode({.height = 64, .dquant = 2, .bPictures = true}), coarseEdges);
}

TEST(WmvPictures, TheRareToolsWorkTogether) {
  const Clip clip = LoadClip("wmv/wmv3-rare-tools.ivf");
  EXPECT_EQ(DecodeClip("wmv", clip).size(), clip.packets.size() - 1) << "all but the skipped frame";
}

TEST(WmvPictures, AMalformedSyncMarkerDropsThePicture) {
  Clip clip = Wmv3Writer({.syncMarkers = true}).Add("I").clip();
  const Bytes marker = {0, 0, 0xAA};
  Bytes& bytes = clip.packets[0].bytes;
  // Changes only the last byte of the marker, so the decoder still meets the two zero bytes that
  // begin it. The clip has one picture, so dropping it leaves nothing.
  std::search(bytes.begin(), bytes.end(), marker.begin(), marker.end())[2] = 0xAC;
  EXPECT_TRUE(DecodeClip("wmv", clip).empty());
}

TEST(WmvPictures, RangeReductionNeverAltersAReference) {
  const Pictures plain = Decode(Wmv3Writer().Add("IPPP"));
  const Pictures reduced = Decode(Wmv3Writer({.rangeRed = true}).Reduced(true).Add("IPPP").Reduced(false).Add("C"));
  ASSERT_EQ(reduced.size(), 5U);
  // Reduced pictures are expanded for display only. If the expansion reached the reference, the P
  // pictures that follow would be predicted from the wrong samples.
  for (size_t i = 0; i < plain.size(); ++i) EXPECT_EQ(reduced[i], Expanded(plain[i])) << i;
  // The copy is not reduced but its reference is, so the reference has to be expanded for
  // prediction to give the same picture again.
  EXPECT_EQ(reduced[4], reduced[3]);

  const Pictures lowered = Decode(Wmv3Writer({.rangeRed = true}).Add("I").Reduced(true).Add("C"));
  EXPECT_EQ(lowered, (Pictures{plain[0], Mapped(plain[0], [](int sample) { return sample & ~1; })}));
}

// The filter written out, with its special cases at the ends.
Bytes UpsampleLine(const Bytes& s, int rounding) {
  const size_t m = s.size();
  Bytes out;
  // The weights of each sum add up to 32, so a flat line stays flat after the shift by 5.
  const auto put = [&](int sum) { out.push_back(ClipPixel((sum + rounding) >> 5)); };
  put(34 * s[0] - 3 * s[1] + s[2]);
  put(25 * s[0] + 7 * s[1]);
  // Each inner sample gives two outputs and each end sample two more, 2 * m in all. The indices
  // are held at the first and last sample where the four taps would pass the ends.
  for (size_t j = 1; j + 1 < m; ++j) {
    put(6 * s[j - 1] + 28 * s[j] - 3 * s[j + 1] + s[std::min(j + 2, m - 1)]);
    put(s[j < 2 ? 0 : j - 2] - 3 * s[j - 1] + 28 * s[j] + 6 * s[j + 1]);
  }
  // Mirrors the start, with the outermost output last. The taps reach back to s[m - 3], so a line
  // needs at least three samples.
  put(25 * s[m - 1] + 7 * s[m - 2]);
  put(34 * s[m - 1] - 3 * s[m - 2] + s[m - 3]);
  return out;
}

// Keeps the first `count` samples of each of `lines` rows, doubled or not, and turns the rows into columns.
Bytes ScaleRowsAndTranspose(const Bytes& samples, size_t lines, size_t count, bool doubled, int rounding) {
  // The result has `count` rows of `lines` samples. A second call turns it back, so one function
  // scales both directions.
  Bytes out(lines * count);
  for (size_t y = 0; y < lines; ++y) {
    // The row length follows from the buffer and can exceed what is kept, because a coded picture
    // is rounded up to whole macroblocks.
    const auto begin = samples.begin() + y * (samples.size() / lines);
    const Bytes line = doubled ? UpsampleLine(Bytes(begin, begin + count / 2), rounding) : Bytes(begin, begin + count);
    for (size_t x = 0; x < count; ++x) out[x * lines + y] = line[x];
  }
  return out;
}

TEST(WmvPictures, ReducedResolutionsAreShownAtFullSize) {
  for (const int resPic : {1, 2, 3}) {
    for (const int size : {16, 48}) {
      // Half the size in whole macroblocks: 16 gives 16 and 48 gives 32. Only the first 8 or 24
      // samples of those are shown after doubling.
      const int halved = AlignUp(size / 2, 16);
      // Bit 0 of resPic halves the width and bit 1 the height. The same pictures coded at that
      // size, without multiRes, supply the samples to scale.
      Wmv3Writer small({.width = resPic & 1 ? halved : size, .height = resPic & 2 ? halved : size, .bPictures = true});
      const Pictures coded = Decode(small.Add("IPBP"));
      Wmv3Writer writer({.width = size, .height = size, .multiRes = true, .bPictures = true});
      const Pictures shown = Decode(writer.Resolution(resPic).Add("IPBP"));
      ASSERT_EQ(shown.size(), 4U);

      for (size_t i = 0; i < shown.size(); ++i) {
        for (const int plane : {0, 1, 2}) {
          const size_t full = shown[i].width(plane);
          // Widths first with rounding 15, then heights with rounding 16. The pictures are square,
          // so `full` serves as both width and height.
          const Bytes wide =
              ScaleRowsAndTranspose(coded[i].samples[plane], coded[i].height(plane), full, resPic & 1, 15);
          EXPECT_EQ(shown[i].samples[plane], ScaleRowsAndTranspose(wide, full, full, resPic & 2, 16))
              << "resolution " << resPic << ", size " << size << ", picture " << i;
        }
      }
    }
  }
}

TEST(WmvPictures, EachIPictureSelectsItsOwnResolution) {
  const Clip full = Wmv3Writer({.multiRes = true}).Add("IP").clip();
  Clip clip = Wmv3Writer({.multiRes = true}).Resolution(3).Add("I").clip();
  // The first P picture has no reference of its size.
  clip.packets.insert(clip.packets.end(), {full.packets[1], full.packets[0], full.packets[1]});
  const Pictures pictures = DecodeClip("wmv", clip);
  ASSERT_EQ(pictures.size(), 3U);
  EXPECT_EQ(Pictures(pictures.begin() + 1, pictures.end()), DecodeClip("wmv", full));
}

// A WMV2 picture of one row, in which each vector is predicted from the one to its left. The second is -63 half samples
// high, so its taps leave the margin.
TEST(WmvPictures, FourTapPredictionRepeatsTheEdgeWithoutLimit) {
  const msmpeg4::DcTables& dc = msmpeg4::kDcTableSet[0];
  BitWriter intra;
  BitWriter inter;
  intra.Put("0 0000000").Put(4, 5).Put("0 0 0");
  inter.Put("1").Put(4, 5).Put("00 0 1 0 0 0");
  // Each pass writes one macroblock to both pictures. The vector fields are offset by 32, so the
  // differences are 0 across and -32 or -31 down, and the second vector is -32 - 31 = -63.
  for (const int difference : {-32, -31}) {
    intra.PutCode(msmpeg4::kIntraCbpTable.codes, 0).Put("0");
    for (int block = 0; block < 6; ++block) intra.PutCode((block < 4 ? dc.luma : dc.chroma).codes, 9).Put("0");
    inter.PutCode(wmv::kWmv2PMbTables[0].codes, msmpeg4::kInterMacroblock);
    inter.PutCode(msmpeg4::kMvTableSet[0].codes, kEscapeCode).Put(32, 6).Put(32 + difference, 6);
  }
  inter.Put("0");
  const Pictures pictures =
      DecodeClip("wmv", {{.fourcc = "WMV2", .width = 32, .height = 16, .extraBytes = {0xC8, 0x64, 0x80, 0x80}},
                         {{intra.bytes()}, {inter.bytes()}}});
  ASSERT_EQ(pictures.size(), 2U);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 32; ++x) ASSERT_EQ(pictures[1].At(0, x, y), pictures[0].At(0, x, 0)) << x << ", " << y;
  }
}

TEST(WmvPictures, DecisionLevelsLeaveOutWorkInSteps) {
  const auto decode = [](const Wmv3Options& options, uint32_t level) {
    const Clip clip = Wmv3Writer(options).Add("IPBP").clip();
    TestHost host("wmv", clip.header);
    host.SetDecide([&](FrameClass, const MediaTimestamp&) { return FrameDecision{.level = level}; });
    EXPECT_EQ(host.Open(), S_OK);
    return host.Play(clip.packets);
  };
  const Wmv3Options filtered = {.loopFilter = true, .bPictures = true};
  const Wmv3Options unfiltered = {.bPictures = true};
  // Positions in display order: the B picture was coded third but comes out second.
  constexpr int kI = 0, kB = 1, kP = 2;

  const Pictures exact = decode(filtered, 0);
  // A level beyond the known steps leaves nothing out.
  EXPECT_EQ(decode(filtered, 10), exact);
  // Level 3 still filters the P pictures, while level 1 has already stopped filtering the B
  // pictures.
  EXPECT_EQ(decode(filtered, 3)[kP], exact[kP]);
  EXPECT_NE(decode(filtered, 1)[kB], exact[kB]);
  // Without a loop filter level 1 has nothing to leave out, so a difference at level 2 must come
  // from another step.
  EXPECT_EQ(decode(unfiltered, 1), decode(unfiltered, 0));
  EXPECT_NE(decode(unfiltered, 2)[kB], decode(unfiltered, 1)[kB]);
  // Shows that the filter matters for this content, which gives the next comparison its meaning:
  // at level 4 the P pictures lose their filter.
  EXPECT_NE(decode(unfiltered, 0)[kP], exact[kP]);
  EXPECT_EQ(decode(filtered, 4)[kP], decode(unfiltered, 0)[kP]);
  EXPECT_NE(decode(unfiltered, 7)[kP], decode(unfiltered, 6)[kP]);

  // Without overlap smoothing only the samples near block edges change, and the picture keeps its brightness.
  const Picture smoothed = decode({.overlap = true, .bPictures = true}, 6)[kI];
  const Picture blocky = decode({.overlap = true, .bPictures = true}, 7)[kI];
  EXPECT_NE(blocky, smoothed);
  // Smoothing reaches two samples to either side of a block edge, positions 6, 7, 0 and 1 of a
  // block. Position 3 is out of its reach and must stay the same.
  for (int at = 3; at < blocky.width(); at += 8) EXPECT_EQ(blocky.At(0, at, at), smoothed.At(0, at, at));
}

}  // namespace
}  // namespace quobrin::test
