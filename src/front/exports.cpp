// The library's two exported functions.

#include <cstring>
#include <span>

#include "common/host_records.h"
#include "front/decoder_interface.h"
#include "h263/codec_block.h"
#include "h264/codec_block.h"
#include "mpeg2/codec_block.h"
#include "mpeg4/codec_block.h"
#include "quobrin/quobrin.h"
#include "rv89/codec_block.h"
#include "rvg2/codec_block.h"
#include "vp6/codec_block.h"
#include "vp8/codec_block.h"
#include "wmv/codec_block.h"

namespace quobrin {
namespace {

// Holds references, not copies, so both objects need static storage: GetDllInterface hands out the
// table's address.
struct OfferedInterface {
  const QuobrinGuid& identifier;
  const DecoderInterface& table;
};

// A decoder can be obtained by hosts only through a row here. Identifiers must differ, since the
// first match wins.
constexpr OfferedInterface kInterfaces[] = {
    {IID_H263Decoder, kDecoderInterface<kH263CodecBlock>},                  //
    {IID_H264AutoDecoder, kDecoderInterface<kH264AutoCodecBlock>},          //
    {IID_H264BaselineDecoder, kDecoderInterface<kH264BaselineCodecBlock>},  //
    {IID_H264Decoder, kDecoderInterface<kH264CodecBlock>},                  //
    {IID_Mp43Decoder, kDecoderInterface<kMp43CodecBlock>},                  //
    {IID_Mpeg2Decoder, kDecoderInterface<kMpeg2CodecBlock>},                //
    {IID_Mpeg4Decoder, kDecoderInterface<kMpeg4CodecBlock>},                //
    {IID_Rv89Decoder, kDecoderInterface<kRv89CodecBlock>},                  //
    {IID_Rvg2Decoder, kDecoderInterface<kRvg2CodecBlock>},                  //
    {IID_Vp6Decoder, kDecoderInterface<kVp6CodecBlock>},                    //
    {IID_Vp8Decoder, kDecoderInterface<kVp8CodecBlock>},                    //
    {IID_WmvDecoder, kDecoderInterface<kWmvCodecBlock>},                    //
};

// One line of the version report: {"VP6DEC", 21} is written as "VP6DEC: r21" and a newline, 12
// characters.
struct ModuleRevision {
  const char* tag;
  int revision;
};

constexpr ModuleRevision kModuleRevisions[] = {
    {"QUOBRIN", 495}, {"H264WRAP", 343}, {"H264DEC", 385}, {"MP2VDEC", 307},  {"RV89DEC", 291},  {"RVG2DEC", 61},
    {"WMVDEC", 163},  {"VP6DEC", 21},    {"VP8DEC", 48},   {"H263VDEC", 376}, {"MP43VDEC", 376}, {"MP4VDEC", 376},
};

}  // namespace
}  // namespace quobrin

// Compares the identifiers byte for byte, row by row. Without a match `*table` is left as it was.
// The table found is constant and shared by all callers, so nobody has to free it.
QuobrinStatus GetDllInterface(const QuobrinGuid* identifier, const DecoderInterface** table) {
  if (!identifier || !table) return E_POINTER;
  for (const auto& offered : quobrin::kInterfaces) {
    if (std::memcmp(identifier, &offered.identifier, sizeof *identifier) != 0) continue;
    *table = &offered.table;
    return S_OK;
  }
  return E_NOINTERFACE;
}

QuobrinStatus GetZQDllVersion(QuobrinChar* buffer, uint32_t size, uint32_t* written, uint32_t withRevisions) {
  if (!buffer || !written) return E_POINTER;
  // `size` counts bytes, but the lengths below count characters.
  const size_t capacity = size / sizeof(QuobrinChar);

  // Has to hold the version line and the whole list. The twelve revision lines take 165
  // characters, which leaves 91 for the version line, so more modules or longer tags may need a
  // larger array.
  char16_t report[256];
  const size_t versionLength = quobrin::FormatText(report, "Quobrin.dll : %d.%d.%d.%d\n", QUOBRIN_VERSION);
  // Only the version line must fit; a buffer too small for the revisions as well still gets S_OK.
  if (capacity < versionLength) return E_INVALIDARG;

  size_t fullLength = versionLength;
  for (const auto& [tag, revision] : quobrin::kModuleRevisions) {
    fullLength += quobrin::FormatText(std::span(report).subspan(fullLength), "%s: r%d\n", tag, revision);
  }

  // The list of revisions is written whole or not at all.
  const size_t length = withRevisions != 0 && fullLength <= capacity ? fullLength : versionLength;
  std::memcpy(buffer, report, length * sizeof(QuobrinChar));
  *written += static_cast<uint32_t>(length * sizeof(QuobrinChar));
  return S_OK;
}
