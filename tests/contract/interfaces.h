// The twelve interfaces, and the ways in which they are known to differ.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "support/test_host.h"

namespace quobrin::test {

enum Trait : uint32_t {
  kPulls = 1 << 0,            // Offers DecodeFromSource.
  kAnyCut = 1 << 1,           // Takes its stream in pieces of any size.
  kThreads = 1 << 2,          // Has workers.
  kOptionalLocks = 1 << 3,    // Opens without lock callbacks.
  kLosesWhenFull = 1 << 4,    // Never answers DEC_E_NO_FREE_FRAME.
  kNoDiscontinuity = 1 << 5,  // Refuses kParamDiscontinuity.
  kNoAddRefFrame = 1 << 6,    // AddRefFrame does nothing.
  kBlindProbe = 1 << 7,       // Probe looks at nothing, and succeeds.
  kWrapsEngines = 1 << 8,     // Tests the input record itself, and once it has chosen an engine answers as that does.
};

struct Interface {
  bool Has(Trait trait) const { return (traits & trait) != 0; }

  const char* name;
  const char* clip;       // Opens with a key picture, and has more pictures than a pool.
  const char* otherSize;  // A clip that can follow it, with pictures of another size; null if Open fixes the size.
  uint32_t traits;
  Status nullArgument;  // What Decode answers for a null pointer.
  struct {
    Status decode, flush, getFrame;
  } unopened;
  const char* refused = nullptr;  // A clip whose stream the decoder does not serve; null if there is none.
};

inline constexpr Interface kInterfaces[] = {
    {"h263",
     "h263/annexes.h263",
     "h263/sorenson.ivf",
     kPulls | kAnyCut,
     E_POINTER,
     {E_POINTER, E_INVALIDARG, E_UNEXPECTED},
     "h263/obmc.h263"},
    {"h264",
     "h264/high.h264",
     "h264/mbaff.h264",
     kPulls | kAnyCut | kThreads,
     E_POINTER,
     {E_UNEXPECTED, S_OK, E_UNEXPECTED},
     "h264/high10.h264"},
    {"h264-auto",
     "h264/high.h264",
     "h264/baseline.h264",
     kPulls | kAnyCut | kThreads | kWrapsEngines,
     E_POINTER,
     {E_UNEXPECTED, S_OK, E_FAIL},
     "h264/high10.h264"},
    {"h264-baseline",
     "h264/baseline.h264",
     "h264/baseline-small.h264",
     kPulls | kAnyCut | kThreads,
     E_POINTER,
     {E_UNEXPECTED, S_OK, E_UNEXPECTED},
     "h264/high10.h264"},
    {"mp43", "h263/mp43.ivf", nullptr, kPulls | kBlindProbe, E_POINTER, {E_POINTER, E_INVALIDARG, E_UNEXPECTED}},
    {"mpeg2",
     "mpeg2/interlaced.m2v",
     "mpeg2/mpeg1.m1v",
     kPulls | kAnyCut | kThreads,
     E_POINTER,
     {E_UNEXPECTED, S_OK, E_UNEXPECTED},
     "mpeg2/chroma422.m2v"},
    {"mpeg4",
     "mpeg4/b-packets.m4v",
     "mpeg4/reversible.m4v",
     kPulls | kAnyCut | kThreads,
     E_POINTER,
     {E_POINTER, E_INVALIDARG, E_UNEXPECTED}},
    {"rv89",
     "rv89/rv9-workers.ivf",
     "rv89/rv9-resize.ivf",
     kThreads | kNoAddRefFrame,
     E_INVALIDARG,
     {E_UNEXPECTED, E_UNEXPECTED, E_FAIL}},
    {"rvg2",
     "rvg2/g2.ivf",
     nullptr,
     kOptionalLocks | kLosesWhenFull | kNoDiscontinuity,
     E_INVALIDARG,
     {E_UNEXPECTED, E_UNEXPECTED, E_FAIL}},
    {"vp6",
     "vp6/modes.ivf",
     "vp6/resize.ivf",
     kOptionalLocks,
     E_INVALIDARG,
     {E_UNEXPECTED, E_UNEXPECTED, E_UNEXPECTED}},
    {"vp8", "vp8/pattern.ivf", nullptr, kThreads, E_INVALIDARG, {E_UNEXPECTED, E_UNEXPECTED, E_UNEXPECTED}},
    {"wmv",
     "wmv/wmv3-b-pictures.ivf",
     nullptr,
     kOptionalLocks | kNoAddRefFrame,
     E_INVALIDARG,
     {E_UNEXPECTED, S_OK, E_FAIL}},
};

inline void PrintTo(const Interface& interface, std::ostream* out) { *out << interface.name; }

// Runs a test for each interface, with its clip and the pictures that a plain run makes of it.
class EachInterface : public testing::TestWithParam<Interface> {
 public:
  static std::string Name(const testing::TestParamInfo<Interface>& info) {
    std::string name = info.param.name;
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
  }

 protected:
  // Small pieces, so that the middle of a byte stream is in the middle of its pictures too.
  const Interface& interface = GetParam();
  const Clip clip = LoadClip(interface.clip, 256);
  const std::span<const Packet> packets = clip.packets;
  const Pictures expected = DecodeClip(interface.name, clip);
};

}  // namespace quobrin::test
