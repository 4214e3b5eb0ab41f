// What a host is told about a stream, by GetInfo and by Probe.
#pragma once

#include <optional>

#include "mpeg4/headers.h"
#include "quobrin/records.h"

namespace quobrin::mpeg4 {

// Sets the record's size, the picture size and the rates, and nothing else.
void DescribeVol(const Mpeg4VolHeader& vol, StreamInfo& info);

// Sets the three texts, from the numbers that `info` has.
void NameStream(std::optional<uint8_t> profileAndLevel, StreamInfo& info);

// The last VOL header of a sample that is valid and has a start code after it.
std::optional<Mpeg4VolHeader> FindVol(ByteSpan sample);

YuvMatrixCode MatrixCodeOf(const Mpeg4VoHeader& vo);

}  // namespace quobrin::mpeg4
