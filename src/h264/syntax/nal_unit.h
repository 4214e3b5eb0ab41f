// A NAL unit, as the collector hands it to the parsers.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/bit_reader.h"
#include "quobrin/records.h"

namespace quobrin::h264 {

// Table 7-1. The decoder ignores the other types.
enum class NalType : uint8_t {
  kSlice = 1,
  kPartitionA = 2,
  kPartitionB = 3,
  kPartitionC = 4,
  kIdrSlice = 5,
  kSei = 6,
  kSps = 7,
  kPps = 8,
};

constexpr NalType NalTypeOf(uint8_t headerByte) { return static_cast<NalType>(headerByte & 31); }

struct NalUnit {
  NalType type{};
  bool reference = false;  // nal_ref_idc is not 0.
  ByteSpan payload;        // After the header byte, without emulation prevention.
  // What `payload` lies in, for a slice to keep instead of a copy. Nobody changes it while it is shared.
  std::shared_ptr<const std::vector<uint8_t>> storage;
  MediaTimestamp timestamp{};
};

}  // namespace quobrin::h264
