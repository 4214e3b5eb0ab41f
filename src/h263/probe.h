// What Probe learns from a sample of an H.263 or Sorenson stream.
#pragma once

#include <cstdint>

#include "common/bit_reader.h"
#include "common/status.h"

namespace quobrin::h263 {

struct SampleSurvey {
  uint32_t pictures = 0;  // Complete ones, up to the first whose header is refused.
  Status status = S_OK;   // These three are of the last header. A refused one has no size.
  uint32_t width = 0;
  uint32_t height = 0;
};

SampleSurvey SurveySample(ByteSpan sample);

}  // namespace quobrin::h263
