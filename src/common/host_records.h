// Filling and reading the records of GetFrame, GetInfo, SetParam and Probe.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <span>
#include <string_view>

#include "common/plane.h"
#include "common/status.h"
#include "quobrin/records.h"

namespace quobrin {

// Ids that hosts may send but that carry no information: the decoders refuse them or answer a zero word.
inline constexpr uint32_t kInfoReserved = 2;
inline constexpr uint32_t kParamReservedRefused = 0xD0000002;
inline constexpr uint32_t kParamReservedZero = 0xD0000003;

// The host's buffer of a GetInfo call. It need not be aligned.
struct InfoBuffer {
  // E_INVALIDARG, and nothing written, when the buffer is too short.
  template <typename Record>
  Status Put(const Record& record) const {
    return PutBytes(&record, sizeof record, sizeof record);
  }

  // For the decoders that refuse a longer buffer too.
  template <typename Record>
  Status PutExact(const Record& record) const {
    return size == sizeof record ? Put(record) : E_INVALIDARG;
  }

  // The terminator is always written, but only some decoders count it.
  enum class Terminator { kCounted, kUncounted };
  Status PutText(const char16_t* text, Terminator terminator) const;

  Status PutBytes(const void* bytes, size_t count, size_t reported) const;

  void* data;
  uint32_t size;
  uint32_t* written;  // Optional.
};

// The value of a SetParam call. The buffer need not be aligned; bytes that it lacks read as zero.
template <typename Record>
Record LoadParam(const void* buffer, uint32_t size) {
  Record record{};
  std::memcpy(&record, buffer, size < sizeof record ? size : sizeof record);
  return record;
}

// Prints ASCII into a text field, cut to fit with its terminator. Returns the length.
[[gnu::format(printf, 2, 3)]] size_t FormatText(std::span<char16_t> field, const char* format, ...);

// Sets the plane pointers, sizes and strides.
void DescribePlanes(FrameDescriptor& frame, const Planes& planes);

// What a probe scores for a name that it knows.
inline constexpr uint32_t kNameMatchScore = 0x7FFF;

// Ignores case, as file names do. A null name matches nothing.
bool NameMatches(const char16_t* name, std::initializer_list<std::string_view> known);

// What a probe scores for a sample: the count of pictures, and below it a confidence that grows with the count.
constexpr uint32_t SampleScore(uint32_t pictures) {
  return pictures << 16 | (pictures < 4 ? 0x3FFF : pictures < 6 ? 0x7FFF : 0xFFFF);
}

// The rates that StreamInfo reports for formats whose headers state none. Times are taken as milliseconds.
class StreamTotals {
 public:
  void AddPacket(uint32_t bytes, uint32_t pictures, uint64_t time);

  // All three are 0 until enough time has passed.
  uint64_t Seconds() const { return (lastTime_ - firstTime_) / 1000; }
  uint32_t BitRate() const;
  uint32_t FramesPerSecond() const;

 private:
  uint32_t pictures_ = 0;
  uint64_t bytes_ = 0;
  uint64_t firstTime_ = 0;  // The first that was not 0.
  uint64_t lastTime_ = 0;
};

}  // namespace quobrin
