/*
 * Builds H.264 streams bit by bit. The writing methods fill a BitWriter with the contents of a NAL
 * unit and pass it to Unit, which adds the start code, the unit's header, the stop bit and the
 * emulation prevention bytes and appends a packet; Sequence does so twice. Header follows the
 * options that the last call of Sequence stored, so Sequence has to come before the slices that
 * depend on it. The last two functions turn decoded pictures into plain values and packets into
 * one byte stream.
 */
#include "stream_writer.h"

#include <bit>

namespace quobrin::test {
namespace {

using h264::NalType;
using h264::SliceType;

BitWriter& PutUes(BitWriter& bits, const std::vector<uint32_t>& values) {
  for (const uint32_t value : values) PutUe(bits, value);
  return bits;
}

void PutVui(BitWriter& bits, uint32_t bufferSize) {
  bits.Put("1").Put(14, 8).Put("0");                           // Sample aspect.
  bits.Put("1 101 1 1").Put(0x010101, 24).Put("0");            // Range and colours.
  bits.Put("1").Put(1, 32).Put(50, 32).Put("0");               // Timing.
  bits.Put("1 1 00000000 1 1 0").Put(0x39CE0, 20);             // An HRD whose delays have 8 bits.
  PutUes(bits.Put("0 0 1 1 1"), {0, 0, 9, 9, 0, bufferSize});  // pic_struct is present.
}

}  // namespace

BitWriter& PutUe(BitWriter& bits, uint32_t value) {
  // 64 bits, since UINT32_MAX + 1 needs 33. The value 4 becomes 5, or 101, with two zeros ahead:
  // 00101.
  const int64_t code = int64_t{value} + 1;
  const int length = std::bit_width(static_cast<uint64_t>(code));
  return bits.Put(0, length - 1).Put(code, length);
}

BitWriter& PutPcmSamples(BitWriter& bits, int value) {
  bits.AlignWith(false);
  // 256 luma samples and 64 for each chroma plane.
  for (int i = 0; i < 384; ++i) bits.Put(value, 8);
  return bits;
}

StreamWriter& StreamWriter::Sequence(const SequenceOptions& options) {
  sequence_ = options;
  BitWriter sps;
  // frame_num has 4 bits, and pic_order_cnt_lsb 8.
  PutUes(sps.Put(options.profile, 8).Put(0, 8).Put(options.level, 8), {0, 0, 0, 4});
  PutUe(sps, options.references).PutFlag(options.gaps);
  PutUe(PutUe(sps, options.width - 1), options.height - 1).Put(options.fields ? "00" : "1").Put("1 0");
  sps.PutFlag(options.bufferSize.has_value());
  if (options.bufferSize) PutVui(sps, *options.bufferSize);

  // CAVLC at QP 26, with deblocking control and redundant_pic_cnt.
  BitWriter pps;
  pps.Put("1 1 0 0").Put(options.dispersedGroups ? "010 010" : "1").Put("1 1 0 00 1 1 1 1 0 1");
  return Unit(NalType::kSps, true, sps).Unit(NalType::kPps, true, pps);
}

BitWriter StreamWriter::Header(const SliceOptions& options, SliceType type) const {
  BitWriter bits;
  PutUe(PutUe(bits, options.firstMb), static_cast<uint32_t>(type)).Put("1").Put(options.frameNum, 4);
  if (sequence_.fields) {
    bits.Put(options.structure == h264::kFrame ? "0" : options.structure == h264::kTopField ? "10" : "11");
  }
  // The count also serves as idr_pic_id, so two IDR pictures in a row are told apart if their
  // counts differ.
  if (options.idr) PutUe(bits, static_cast<uint32_t>(options.poc));
  PutUe(bits.Put(options.poc, 8), options.redundantCount);
  if (type == SliceType::kP) {
    PutUe(bits.Put("1"), options.referenceCount - 1).PutFlag(!options.modifications.empty());
    // 3 ends the list of commands, as 0 ends the marking commands below.
    if (!options.modifications.empty()) PutUe(PutUes(bits, options.modifications), 3);
  }
  if (options.idr) {
    bits.PutFlag(options.noOutputOfPriorPics).Put("0");
  } else if (options.reference) {
    bits.PutFlag(!options.marking.empty());
    if (!options.marking.empty()) PutUe(PutUes(bits, options.marking), 0);
  }
  // No change of QP, then 1 for disable_deblocking_filter_idc, which turns the filter off.
  return bits.Put("1 010");
}

StreamWriter& StreamWriter::Intra(const SliceOptions& options, const std::vector<int>& values) {
  BitWriter bits = Header(options, SliceType::kI);
  for (const int value : values) PutPcmSamples(PutUe(bits, 25), value);
  return SliceUnit(options, bits);
}

StreamWriter& StreamWriter::Skipped(const SliceOptions& options, int count) {
  BitWriter bits = Header(options, SliceType::kP);
  return SliceUnit(options, PutUe(bits, count));
}

StreamWriter& StreamWriter::Sei(int type, BitWriter payload) {
  BitWriter bits;
  // Type and size take one byte each, so both must be below 255. The bit 1 ends the payload before
  // its bytes are counted.
  bits.Put(type, 8).Put(std::ssize(payload.Put("1").bytes()), 8);
  for (const uint8_t byte : payload.bytes()) bits.Put(byte, 8);
  return Unit(NalType::kSei, false, bits);
}

StreamWriter& StreamWriter::RecoveryPoint(int frameCount) {
  BitWriter bits;
  return Sei(6, PutUe(bits, frameCount).Put("1 0 00"));
}

StreamWriter& StreamWriter::SliceUnit(const SliceOptions& options, const BitWriter& bits) {
  return Unit(options.idr ? NalType::kIdrSlice : NalType::kSlice, options.reference, bits);
}

StreamWriter& StreamWriter::Unit(NalType type, bool reference, BitWriter bits) {
  Bytes bytes = {0, 0, 1, static_cast<uint8_t>(reference << 5 | static_cast<int>(type))};
  for (const uint8_t byte : bits.Put("1").bytes()) {
    // After two zeros, a byte of 0 to 3 gets a 3 before it: 0 0 1 becomes 0 0 3 1. The check looks
    // at the bytes written so far, so an inserted 3 ends the run of zeros, and the start code and
    // header ensure that there are two bytes to look at.
    if (bytes.end()[-2] == 0 && bytes.back() == 0 && byte <= 3) bytes.push_back(3);
    bytes.push_back(byte);
  }
  packets.push_back({bytes});
  return *this;
}

MbValues ValuesOf(const Pictures& pictures) {
  MbValues values;
  for (const Picture& picture : pictures) {
    values.emplace_back();
    for (int y = 0; y < picture.height(); y += 16) {
      for (int x = 0; x < picture.width(); x += 16) values.back().push_back(picture.At(0, x, y));
    }
  }
  return values;
}

Bytes Joined(const std::vector<Packet>& packets) {
  Bytes bytes;
  for (const Packet& packet : packets) bytes.insert(bytes.end(), packet.bytes.begin(), packet.bytes.end());
  return bytes;
}

}  // namespace quobrin::test
