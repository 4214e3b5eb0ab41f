/*
 * Moves answers into the host's buffers and records, and keeps the sums behind the stream's rates.
 * Text and whole records both end in PutBytes, which checks the room before it writes anything.
 * StreamTotals is fed packet by packet and works out its rates only when asked, from those sums
 * and the first and last times.
 */
#include "common/host_records.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace quobrin {

Status InfoBuffer::PutText(const char16_t* text, Terminator terminator) const {
  const size_t bytes = std::u16string_view(text).size() * sizeof(char16_t);
  const size_t withTerminator = bytes + sizeof(char16_t);
  // For four characters, 10 bytes are copied and either 10 or 8 are reported.
  return PutBytes(text, withTerminator, terminator == Terminator::kCounted ? withTerminator : bytes);
}

Status InfoBuffer::PutBytes(const void* bytes, size_t count, size_t reported) const {
  if (size < count) return E_INVALIDARG;
  std::memcpy(data, bytes, count);
  if (written) *written = static_cast<uint32_t>(reported);
  return S_OK;
}

size_t FormatText(std::span<char16_t> field, const char* format, ...) {
  char text[128];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);

  // The field must have room for at least the terminator, or size() - 1 would wrap round.
  // vsnprintf has already cut the text to 127 characters.
  const size_t length = std::min(std::strlen(text), field.size() - 1);
  std::copy_n(text, length, field.begin());
  field[length] = u'\0';
  return length;
}

void DescribePlanes(FrameDescriptor& frame, const Planes& planes) {
  for (const Component component : {kY, kCb, kCr}) {
    const Plane& plane = planes[component];
    frame.planes[component] = plane.data;
    frame.widths[component] = plane.width;
    frame.heights[component] = plane.height;
    frame.strides[component] = static_cast<int32_t>(plane.stride);
  }
}

bool NameMatches(const char16_t* name, std::initializer_list<std::string_view> known) {
  if (!name) return false;
  const auto lower = [](int c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; };
  const std::u16string_view given(name);
  return std::any_of(known.begin(), known.end(), [&](std::string_view candidate) {
    // The lengths must agree too, so a mere prefix does not match.
    return std::equal(given.begin(), given.end(), candidate.begin(), candidate.end(),
                      [&](char16_t a, char b) { return lower(a) == lower(b); });
  });
}

void StreamTotals::AddPacket(uint32_t bytes, uint32_t pictures, uint64_t time) {
  bytes_ += bytes;
  pictures_ += pictures;
  lastTime_ = time;
  if (firstTime_ == 0) firstTime_ = time;
}

uint32_t StreamTotals::BitRate() const {
  // Dividing by 8 here makes the result bits per second: 500,000 bytes in 4,000 ms give 500,000 *
  // 1000 / 500 = 1,000,000. Below 8 ms the divisor would be 0.
  const uint64_t eighths = (lastTime_ - firstTime_) / 8;
  return eighths == 0 ? 0 : static_cast<uint32_t>(bytes_ * 1000 / eighths);
}

uint32_t StreamTotals::FramesPerSecond() const {
  return Seconds() == 0 ? 0 : static_cast<uint32_t>(pictures_ / Seconds());
}

}  // namespace quobrin
