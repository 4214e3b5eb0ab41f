// Recognising an H.264 stream, and describing one.
#pragma once

#include <cstdint>
#include <optional>

#include "h264/nal_collector.h"
#include "h264/syntax/slice_header.h"
#include "quobrin/h264.h"

namespace quobrin::h264 {

// Parses the headers in a sample of a stream, which may come in pieces. A unit counts once the next has begun.
class Prober {
 public:
  explicit Prober(EngineKind engine) : sets_{.engine = engine} {}

  // Takes the bytes from `sample[examined]` on.
  void Examine(ByteSpan sample, uint32_t& examined);

  // The set of the latest slice, or else the one with the highest id, or null.
  const H264Sps* H264ProbeGetSps() const;

  // Whether a sequence parameter set asked for what the engine lacks.
  bool sawUnservedSps() const { return sets_.unservedSps.any(); }

  // A frame counts as two.
  uint32_t fields() const { return fields_; }

 private:
  void ProbeNal(const NalUnit& nal);

  NalCollector collector_;
  ParameterSets sets_;
  std::optional<H264PreviousSlice> picture_;
  uint32_t fields_ = 0;
};

// Sets the record's size, the coded size and the frame rate. `sps` may be null.
void DescribeSequence(const H264Sps* sps, StreamInfo& info);

const char* ProfileName(const H264Sps* sps);

}  // namespace quobrin::h264
