#include "containers.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstring>
#include <optional>
#include <string_view>

namespace example {
namespace {

using Bytes = std::span<const uint8_t>;

bool BeginsWith(Bytes bytes, size_t at, std::string_view text) {
  return bytes.size() >= at + text.size() && std::memcmp(bytes.data() + at, text.data(), text.size()) == 0;
}

uint32_t BigEndian32(Bytes bytes, size_t at) {
  return uint32_t{bytes[at]} << 24 | uint32_t{bytes[at + 1]} << 16 | uint32_t{bytes[at + 2]} << 8 | bytes[at + 3];
}

// ISO/IEC 14496-12 and QuickTime: a file is a row of boxes, each a 32-bit size (0: to the end, 1: a 64-bit size
// follows) and a four-letter type. Every such file begins with one of these.
std::string BoxFile(Bytes bytes) {
  if (bytes.size() < 8) return {};
  const uint32_t size = BigEndian32(bytes, 0);
  if (size > 1 && size < 8) return {};
  if (BeginsWith(bytes, 4, "ftyp")) return BeginsWith(bytes, 8, "qt  ") ? "a QuickTime file" : "an MP4 file";
  for (const std::string_view type : {"moov", "mdat", "free", "wide", "skip"}) {
    if (BeginsWith(bytes, 4, type)) return "a QuickTime or MP4 file";
  }
  return {};
}

// An EBML variable-length number: the count of leading zero bits gives its length. `keepMarker` keeps the length bit,
// as element IDs are written.
std::optional<uint64_t> ReadEbmlNumber(Bytes bytes, size_t& at, bool keepMarker) {
  if (at >= bytes.size() || bytes[at] == 0) return std::nullopt;
  const int length = std::countl_zero(bytes[at]) + 1;
  if (at + length > bytes.size()) return std::nullopt;
  uint64_t value = keepMarker ? bytes[at] : bytes[at] & (0xFF >> length);
  for (int i = 1; i < length; ++i) value = value << 8 | bytes[at + i];
  at += length;
  return value;
}

// Matroska and WebM share the EBML header (RFC 8794) and differ in its DocType.
std::string EbmlFile(Bytes bytes) {
  constexpr std::string_view kEbmlHeaderId("\x1A\x45\xDF\xA3", 4);
  constexpr uint64_t kDocTypeId = 0x4282;
  if (!BeginsWith(bytes, 0, kEbmlHeaderId)) return {};
  size_t at = kEbmlHeaderId.size();
  const std::optional<uint64_t> headerSize = ReadEbmlNumber(bytes, at, false);
  const size_t end = headerSize ? std::min<uint64_t>(bytes.size(), at + *headerSize) : 0;
  while (at < end) {
    const std::optional<uint64_t> id = ReadEbmlNumber(bytes, at, true);
    const std::optional<uint64_t> size = ReadEbmlNumber(bytes, at, false);
    if (!id || !size || *size > end - at) break;
    if (*id == kDocTypeId) {
      const std::string_view docType(reinterpret_cast<const char*>(bytes.data() + at), *size);
      if (docType.starts_with("webm")) return "a WebM file";
      if (docType.starts_with("matroska")) return "a Matroska file";
      break;
    }
    at += *size;
  }
  return "a Matroska or WebM file";
}

std::string RiffFile(Bytes bytes) {
  if (!BeginsWith(bytes, 0, "RIFF")) return {};
  if (BeginsWith(bytes, 8, "AVI ")) return "an AVI file";
  if (bytes.size() < 12) return "a RIFF file";
  const std::string form(reinterpret_cast<const char*>(bytes.data() + 8), 4);
  const bool printable = std::all_of(form.begin(), form.end(), [](char c) { return std::isprint(uint8_t(c)) != 0; });
  return printable ? "a RIFF file of form " + form : "a RIFF file";
}

// The ASF header object's GUID, as it is stored.
constexpr std::string_view kAsfHeaderGuid("\x30\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C", 16);

// ISO/IEC 13818-1: packets of 188 bytes that begin with the sync byte 0x47, or of 192 with a 4-byte arrival time in
// front (Blu-ray's M2TS). Three in a row leave little to chance.
bool HasTransportPackets(Bytes bytes, size_t offset, size_t packetSize) {
  constexpr uint8_t kSyncByte = 0x47;
  constexpr int kPackets = 3;
  for (int k = 0; k < kPackets; ++k) {
    const size_t at = offset + k * packetSize;
    if (at >= bytes.size() || bytes[at] != kSyncByte) return false;
  }
  return true;
}

}  // namespace

std::string ContainerOf(Bytes start) {
  if (std::string name = BoxFile(start); !name.empty()) return name;
  if (std::string name = EbmlFile(start); !name.empty()) return name;
  if (std::string name = RiffFile(start); !name.empty()) return name;
  if (BeginsWith(start, 0, kAsfHeaderGuid)) return "an ASF file (WMV or WMA)";
  if (BeginsWith(start, 0, "FLV")) return "an FLV file";
  if (BeginsWith(start, 0, ".RMF")) return "a RealMedia file";
  // ISO/IEC 13818-1 and 11172-1 both begin with a pack header, so an MPEG-1 system stream is one too.
  if (BeginsWith(start, 0, std::string_view("\0\0\1\xBA", 4))) return "an MPEG program stream";
  if (HasTransportPackets(start, 0, 188)) return "an MPEG transport stream";
  if (HasTransportPackets(start, 4, 192)) return "an MPEG transport stream with 192-byte packets (M2TS)";
  return {};
}

}  // namespace example
