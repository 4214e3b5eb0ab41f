/*
 * Maps a decoder's name, a file extension or a FourCC to one row of a fixed table, and builds the
 * record that opens that row's decoder. FindFormat and GuessFormat search the table from the top
 * and return a pointer into it, or null. MakeOpenRecord fills the part that the records share,
 * with its locks and callback, and passes it to the row's `extend` function, which puts it into
 * the decoder's own record and adds what that decoder takes from the stream header and the thread
 * count. Extra bytes that the header lacks read as zero.
 */
#include "formats.h"

#include <algorithm>
#include <mutex>
#include <string>

namespace example {
namespace {

// `size` arrives as that of OpenRecord and has to be replaced by the whole record's before the
// copy. The fields after the common part are value-initialized, so an extender sets only those it
// has a value for.
template <typename Record>
Record Extended(OpenRecord common) {
  common.size = sizeof(Record);
  return {common};
}

uint32_t ExtraByte(const StreamHeader& header, size_t at) {
  return at < header.extraBytes.size() ? header.extraBytes[at] : 0;
}

// Big-endian, unlike the numbers of the IVF header: extra bytes 12 34 and nothing after them give
// 0x12340000.
uint32_t ExtraWord(const StreamHeader& header, size_t at) {
  uint32_t word = 0;
  for (size_t i = at; i < at + 4; ++i) word = word << 8 | ExtraByte(header, i);
  return word;
}

// Puts the first character in the lowest byte: "WMV3" becomes 0x33564D57. An elementary stream has
// no code and gives 0.
uint32_t FourCc(const StreamHeader& header) {
  const std::string& code = header.fourcc;
  return LittleEndian(reinterpret_cast<const uint8_t*>(code.data()), static_cast<int>(code.size()));
}

template <typename Record>
Record ExtendedForRealVideo(OpenRecord common, const StreamHeader& header) {
  auto record = Extended<Record>(common);
  record.format = ExtraWord(header, 4);
  record.width = header.width;
  record.height = header.height;
  // Three bits allow at most 7 entries, so the loop looks at no extra byte beyond index 21. Sizes
  // are stored in units of four: bytes 44 and 36 become 176 and 144.
  record.extraSizeCount = ExtraByte(header, 1) & 7;
  for (uint32_t k = 0; k < record.extraSizeCount; ++k) {
    record.extraSizes[k] = {4 * ExtraByte(header, 8 + 2 * k), 4 * ExtraByte(header, 9 + 2 * k)};
  }
  return record;
}

// For decoders that take no more than the common part, whose `size` stays that of OpenRecord. The
// unused parameters keep the signature that Format::extend needs.
AnyOpenRecord Plain(OpenRecord common, const StreamHeader& /*header*/, uint32_t /*threads*/) {
  return {.common = common};
}

AnyOpenRecord H264(OpenRecord common, const StreamHeader& /*header*/, uint32_t threads) {
  auto record = Extended<H264OpenRecord>(common);
  record.threads = threads;
  return {.h264 = record};
}

AnyOpenRecord Mpeg2(OpenRecord common, const StreamHeader& /*header*/, uint32_t threads) {
  auto record = Extended<Mpeg2OpenRecord>(common);
  record.threads = threads;
  return {.mpeg2 = record};
}

AnyOpenRecord Mpeg4(OpenRecord common, const StreamHeader& /*header*/, uint32_t threads) {
  auto record = Extended<Mpeg4OpenRecord>(common);
  record.threads = threads;
  return {.mpeg4 = record};
}

AnyOpenRecord Mp43(OpenRecord common, const StreamHeader& header, uint32_t /*threads*/) {
  auto record = Extended<Mp43OpenRecord>(common);
  record.width = header.width;
  record.height = header.height;
  return {.mp43 = record};
}

AnyOpenRecord Wmv(OpenRecord common, const StreamHeader& header, uint32_t /*threads*/) {
  auto record = Extended<WmvOpenRecord>(common);
  record.fourcc = FourCc(header);
  record.frameRate = 25;  // IVF states none.
  record.width = header.width;
  record.height = header.height;
  // Extra bytes beyond the record's array are cut off, and the size is the count copied, not the
  // count in the file. This record is their only way to the decoder, since Player::Open feeds
  // extra bytes to byte-stream formats alone.
  record.sequenceHeaderSize = static_cast<uint32_t>(std::min(header.extraBytes.size(), sizeof record.sequenceHeader));
  std::copy_n(header.extraBytes.begin(), record.sequenceHeaderSize, record.sequenceHeader);
  return {.wmv = record};
}

AnyOpenRecord Rv89(OpenRecord common, const StreamHeader& header, uint32_t threads) {
  auto record = ExtendedForRealVideo<Rv89OpenRecord>(common, header);
  record.fourcc = FourCc(header);
  record.threads = threads;
  return {.rv89 = record};
}

AnyOpenRecord Rvg2(OpenRecord common, const StreamHeader& header, uint32_t /*threads*/) {
  auto record = ExtendedForRealVideo<Rvg2OpenRecord>(common, header);
  // GuessFormat gives this FourCC to the h263 row, so the branch runs only when rvg2 is chosen by
  // name. The format and count just read from the extra bytes are then overwritten, and `options`
  // keeps its initial value.
  if (header.fourcc == "H263") {
    record.format = kRvg2FormatH263;
    record.extraSizeCount = 0;
  } else {
    record.options = ExtraWord(header, 0);
  }
  return {.rvg2 = record};
}

AnyOpenRecord Vp8(OpenRecord common, const StreamHeader& header, uint32_t threads) {
  auto record = Extended<Vp8OpenRecord>(common);
  record.width = header.width;
  record.height = header.height;
  record.threads = threads;
  return {.vp8 = record};
}

// GuessFormat takes the first row that matches, so an extension or FourCC belongs in one row only.
// A row with an empty `defaultFor` is reached by name alone. Pointers into the table stay valid
// for the whole run.
constexpr Format kFormats[] = {
    // H.264 reports a picture coded as fields but not its field order, nor an MBAFF frame; Baseline codes frames only.
    {"h264", &IID_H264Decoder, Feeding::kByteStream, ".h264 .264 .avc H264 ", H264, Scan::kUnknown, true},
    {"h264-baseline", &IID_H264BaselineDecoder, Feeding::kByteStream, "", H264, Scan::kProgressive, true},
    {"h264-auto", &IID_H264AutoDecoder, Feeding::kByteStream, "", H264, Scan::kUnknown, true},
    {"mpeg2", &IID_Mpeg2Decoder, Feeding::kByteStream, ".m1v .m2v ", Mpeg2, Scan::kReported, true},
    // MPEG-4 Part 2 reports every picture as progressive, also those of an interlaced VOL.
    {"mpeg4", &IID_Mpeg4Decoder, Feeding::kByteStream, ".m4v MP4V ", Mpeg4, Scan::kUnknown, true},
    {"h263", &IID_H263Decoder, Feeding::kByteStream, ".h263 .263 H263 FLV1 ", Plain, Scan::kProgressive, true},
    {"mp43", &IID_Mp43Decoder, Feeding::kFrames, "MP43 ", Mp43, Scan::kProgressive, false},
    {"wmv", &IID_WmvDecoder, Feeding::kDelayedFrames, "MP42 WMV1 WMV2 WMV3 ", Wmv, Scan::kProgressive, false},
    {"rv89", &IID_Rv89Decoder, Feeding::kSegments, "RV30 RV40 ", Rv89, Scan::kProgressive, false},
    {"rvg2", &IID_Rvg2Decoder, Feeding::kSegments, "RV10 RV20 ", Rvg2, Scan::kProgressive, false},
    // VP6 codes interlaced key frames, and its descriptors report every frame as progressive.
    {"vp6", &IID_Vp6Decoder, Feeding::kFrames, "VP62 VP6F ", Plain, Scan::kUnknown, false},
    {"vp8", &IID_Vp8Decoder, Feeding::kFrames, "VP80 ", Vp8, Scan::kProgressive, false},
};

}  // namespace

AnyOpenRecord Format::MakeOpenRecord(const StreamHeader& header, const Settings& settings) const {
  // Each lock is a std::mutex on the heap: what createLock allocates, destroyLock has to delete.
  // `decisionContext` is passed on as a bare pointer, so its target must live as long as the
  // callback can be called.
  const OpenRecord common = {
      .size = sizeof common,
      .extraPictures = settings.extraPictures,
      .createLock = [](void** lock) { *lock = new std::mutex; },
      .destroyLock = [](void** lock) { delete static_cast<std::mutex*>(*lock); },
      .enterLock = [](void* lock) { static_cast<std::mutex*>(lock)->lock(); },
      .leaveLock = [](void* lock) { static_cast<std::mutex*>(lock)->unlock(); },
      .decisionContext = settings.decisionContext,
      .decideFrame = settings.decideFrame,
      .scaleMode = settings.scaleMode,
  };
  return extend(common, header, settings.threads);
}

std::span<const Format> AllFormats() { return kFormats; }

const Format* FindFormat(std::string_view name) {
  for (const Format& format : kFormats) {
    if (format.name == name) return &format;
  }
  return nullptr;
}

const Format* GuessFormat(std::string_view path, const StreamHeader& header) {
  const size_t dot = path.rfind('.');
  // Without a FourCC or a dot there is nothing to go by, and substr would throw if it were given
  // npos.
  if (header.fourcc.empty() && dot == std::string_view::npos) return nullptr;
  // The FourCC outranks the extension. The closing space makes the key match an entry to its end:
  // ".h26 " is not found in ".h263 .263 ", while ".263 " is. Case counts, so ".H264" finds
  // nothing.
  const std::string key = (header.fourcc.empty() ? std::string(path.substr(dot)) : header.fourcc) + ' ';
  for (const Format& format : kFormats) {
    if (format.defaultFor.find(key) != std::string_view::npos) return &format;
  }
  return nullptr;
}

}  // namespace example
