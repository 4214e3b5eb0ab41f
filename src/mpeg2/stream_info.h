// What the host is told of a picture, of the stream, and of a sample that it probes.
#pragma once

#include <cstdint>
#include <optional>

#include "mpeg2/headers.h"
#include "mpeg2/picture.h"
#include "quobrin/records.h"

namespace quobrin::mpeg2 {

// Sets all but the picture's name.
void DescribePicture(const Mpeg2Picture& picture, FrameDescriptor& frame);

// The numbers are 0 before the first sequence header.
StreamInfo DescribeStream(const Headers& headers);

// The headers in a sample. A unit counts only if the next start code lies in the sample too.
struct SampleSummary {
  explicit SampleSummary(ByteSpan sample);

  // Sets the size, the picture type and the frame rate.
  void Describe(StreamInfo& info) const;

  uint32_t pictures = 0;
  std::optional<SequenceHeader> sequence;  // The last sound one of each kind.
  std::optional<PictureHeader> picture;
};

}  // namespace quobrin::mpeg2
