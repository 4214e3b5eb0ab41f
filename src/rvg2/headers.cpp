/*
 * Turns the bits of picture, slice and group headers into Rvg2PictureHeader and SliceHeader, for
 * H.263 and for the G2 formats. An H.263 picture takes two calls: ParseH263PictureHeader reads up
 * to type, size and options, then ParseH263PictureHeaderTail goes on from the same bit position
 * with resampling and quantiser. A G2 picture has its fields repeated in its slices, so
 * ParseG2PictureHeader reads the first slice header and ParseG2SliceHeader holds later ones
 * against it. Damage gives an empty result or false, while `unserved` marks syntax that is
 * understood but not decoded.
 */
#include "rvg2/headers.h"

#include <bit>
#include <iterator>

#include "rvg2/motion.h"

namespace quobrin::rvg2 {
namespace {

// In 22 bits this is 16 zeros, a one and five more zeros. Those last five stand where a group's
// start code has its number, which is why ParseGobHeader refuses number 0.
constexpr uint32_t kPictureStartCode = 0x20;
constexpr int kPictureStartCodeBits = 22;
constexpr int kMaxLeadingGarbage = 256;
constexpr int kStartCodeZeros = 16;
constexpr int kMaxStuffingZeros = 7;
constexpr int kQuantBits = 5;

// Indexed by source format minus one, so codes 1 to 5 have an entry.
constexpr PictureSize kStandardSizes[] = {{128, 96}, {176, 144}, {352, 288}, {704, 576}, {1408, 1152}};
constexpr uint32_t kCustomFormat = 6;
constexpr uint32_t kPlusTypeFormat = 7;
constexpr uint32_t kExtendedAspectRatio = 15;

// Empty for a code that names none.
PictureSize StandardSize(uint32_t sourceFormat) {
  // Format 0 wraps round to the largest unsigned value and so fails the same test as the codes
  // above 5.
  return sourceFormat - 1 < std::size(kStandardSizes) ? kStandardSizes[sourceFormat - 1] : PictureSize();
}

bool FindPictureStartCode(BitReader& bits) {
  // Moves bit by bit, as the code need not be byte aligned. It may begin at most 256 bits ahead.
  // On failure those bits stay consumed.
  for (int skipped = 0; bits.Peek(kPictureStartCodeBits) != kPictureStartCode; ++skipped) {
    if (skipped == kMaxLeadingGarbage) return false;
    bits.Skip(1);
  }
  bits.Skip(kPictureStartCodeBits);
  return true;
}

// Only peeks. Up to seven stuffing zeros may come before the code's own 16, so a run of 16 to 23
// zeros counts and a longer one does not.
bool StartCodeFollows(const BitReader& bits) {
  const int zeros = bits.PeekZeros();
  return zeros >= kStartCodeZeros && zeros <= kStartCodeZeros + kMaxStuffingZeros;
}

std::optional<Rvg2PictureHeader> HeaderFromTrailer(const Rvg2SegmentTrailer& trailer) {
  using enum Rvg2SegmentTrailer::Flag;
  // A PB frame holds a P picture, so it can't be intra. ParseBaselineType refuses the same pair.
  if (trailer.Has(kIntra) && trailer.Has(kPbFrame)) return std::nullopt;
  // The quantiser is not in the trailer, so it stays unset until the tail or a group header brings
  // it. A source format without a standard size leaves the size empty, which IsDecodable turns
  // down.
  return Rvg2PictureHeader{.tr = trailer.tr,
                           .type = trailer.Has(kIntra) ? PictureType::kI : PictureType::kP,
                           .pbFrame = trailer.Has(kPbFrame),
                           .size = StandardSize(trailer.sourceFormat),
                           .options = {.unrestrictedVectors = trailer.Has(kUnrestrictedVectors),
                                       .arithmeticCoding = trailer.Has(kArithmeticCoding),
                                       .advancedPrediction = trailer.Has(kAdvancedPrediction)},
                           .trb = trailer.trb,
                           .dbquant = trailer.dbquant,
                           .fromTrailer = true};
}

// The modes that PTYPE and OPPTYPE share.
CodingOptions ParseBaselineOptions(BitReader& bits) {
  // Braced initialisers are evaluated left to right, so their order here is the order of the bits.
  return {.unrestrictedVectors = bits.ReadFlag(),
          .arithmeticCoding = bits.ReadFlag(),
          .advancedPrediction = bits.ReadFlag()};
}

bool ParseBaselineType(BitReader& bits, uint32_t sourceFormat, Rvg2PictureHeader& header) {
  header.size = StandardSize(sourceFormat);
  header.type = bits.ReadFlag() ? PictureType::kP : PictureType::kI;
  header.options = ParseBaselineOptions(bits);
  header.pbFrame = bits.ReadFlag();
  return header.size.IsValid() && !(header.pbFrame && header.type == PictureType::kI);
}

// Answers the source format. Sets `unserved` for a custom picture clock.
std::optional<uint32_t> ParseOpptype(BitReader& bits, CodingOptions& options, bool& unserved) {
  const uint32_t sourceFormat = bits.Read(3);
  const bool customClock = bits.ReadFlag();
  options = ParseBaselineOptions(bits);
  options.advancedIntra = bits.ReadFlag();
  options.deblocking = bits.ReadFlag();
  options.slices = bits.ReadFlag();
  options.referenceSelection = bits.ReadFlag();
  options.independentSegments = bits.ReadFlag();
  options.alternativeInterVlc = bits.ReadFlag();
  options.modifiedQuantisation = bits.ReadFlag();
  // The closing four bits are fixed and guard against reading damage as a header. Format 0 is
  // refused, and so is 7, which announces PLUSPTYPE itself and can't occur within it. `options`
  // has been overwritten by then even if the result is empty.
  if (bits.Read(4) != 0b1000 || sourceFormat == 0 || sourceFormat > kCustomFormat) return std::nullopt;
  unserved = customClock;
  return sourceFormat;
}

bool ParseMpptype(BitReader& bits, Rvg2PictureHeader& header) {
  // Three bits can hold values beyond the last type, so `type` is meaningful only once the return
  // line has checked it.
  header.type = static_cast<PictureType>(bits.Read(3));
  header.pbFrame = header.type == PictureType::kImprovedPb;
  // Only notes that parameters will follow. ParseResampling fills them in from the tail.
  if (bits.ReadFlag()) header.resampling.emplace();
  header.reducedResolution = bits.ReadFlag();
  header.roundingControl = bits.ReadFlag();
  return bits.Read(3) == 0b001 && header.type <= PictureType::kEp;
}

bool ParseCustomFormat(BitReader& bits, PictureSize& size) {
  const uint32_t aspectRatio = bits.Read(4);
  // Both sizes are in units of four samples, but only the width is stored less one: 43 gives (43 +
  // 1) * 4 = 176, and 36 gives 36 * 4 = 144.
  size.width = static_cast<int>(bits.Read(9) + 1) * 4;
  const bool marker = bits.ReadFlag();
  size.height = static_cast<int>(bits.Read(9)) * 4;
  // The extended aspect ratio brings two more octets, which must go even though the ratio is
  // unused, or the next field would be misread.
  if (aspectRatio == kExtendedAspectRatio) bits.Skip(16);
  return marker;
}

// The fields after CPM that come only with OPPTYPE.
bool ParseFormatDetails(BitReader& bits, uint32_t sourceFormat, Rvg2PictureHeader& header) {
  header.size = StandardSize(sourceFormat);
  if (sourceFormat == kCustomFormat && !ParseCustomFormat(bits, header.size)) return false;
  // UUI is either a single 1 or two bits that begin with 0, hence the second skip.
  if (header.options.unrestrictedVectors && !bits.ReadFlag()) bits.Skip(1);  // UUI: vectors are never limited.
  header.unserved = header.options.slices && bits.Read(2) != 0;              // Rectangular or unordered slices.
  return true;
}

bool ParsePlusType(BitReader& bits, const PictureFormat& inForce, Rvg2PictureHeader& header) {
  header.plusType = true;
  // A header without OPPTYPE repeats neither size nor options, so those in force are the starting
  // point. OPPTYPE then replaces them.
  header.size = inForce.size;
  header.options = inForce.options;

  // When this is 0, OPPTYPE, the format details and the reference layer are all absent.
  const bool ufep = bits.Read(3) != 0;
  const std::optional<uint32_t> sourceFormat =
      ufep ? ParseOpptype(bits, header.options, header.unserved) : std::nullopt;
  if (ufep && !sourceFormat) return false;
  // Parsing stops at the first unserved feature, here and below, and still answers true. The
  // fields after it are not filled in, so `unserved` has to be checked before they are used.
  if (header.unserved) return true;
  if (!ParseMpptype(bits, header)) return false;
  header.unserved = bits.ReadFlag();  // Continuous presence.
  if (header.unserved) return true;
  if (ufep && !ParseFormatDetails(bits, *sourceFormat, header)) return false;

  // The scalability types are kB and those after it, so this comparison relies on the order of the
  // enum.
  if (header.type >= PictureType::kB) {
    header.layer = static_cast<int>(bits.Read(4));
    if (ufep) header.referenceLayer = static_cast<int>(bits.Read(4));
  }
  return true;
}

// The resampler stretches and shifts but does not shear, so of the four corners' displacements it needs only these.
bool ParseWarp(BitReader& bits, RprWarp& warp) {
  std::array<Vector, 4> corners;
  // All four corners are read to keep the bit position right, though the last one is dropped.
  for (Vector& corner : corners) {
    if (!ReadUnrestrictedMvd(bits, corner)) return false;
  }
  // The second and third corners are coded relative to the first: x values of 2 and then 3 give a
  // left displacement of 2 and a right one of 5.
  warp = {corners[0].x, corners[0].x + corners[1].x, corners[0].y, corners[0].y + corners[2].y};
  return true;
}

// An EP picture of twice the size adds one bit of precision to the warp of the picture it refines.
void ParseWarpRefinement(BitReader& bits, RprWarp& warp) {
  // One bit for each coordinate of the four corners, x before y. The right and bottom bits add to
  // left and top, so 1 for left and 1 for right give 1 and 2. The four skipped bits belong to
  // coordinates that the warp doesn't need.
  const int left = bits.ReadFlag();
  const int top = bits.ReadFlag();
  const int right = left + bits.ReadFlag();
  bits.Skip(2);
  const int bottom = top + bits.ReadFlag();
  bits.Skip(2);
  warp = {left, right, top, bottom};
}

bool ParseFill(BitReader& bits, RprFill& fill) {
  fill.mode = static_cast<RprFillMode>(bits.Read(2));
  if (fill.mode != RprFillMode::kColor) return true;
  for (const Component component : {kY, kCb, kCr}) {
    // A marker bit that must be 1 comes before each chroma value, but not before luma.
    if (component != kY && !bits.ReadFlag()) return false;
    fill.color[component] = static_cast<uint8_t>(bits.Read(8));
  }
  return true;
}

bool ParseResampling(BitReader& bits, PictureType type, bool spatial, ResamplingParams& resampling) {
  bits.Skip(2);  // WDA
  // An EP picture codes no fill, and codes a warp only if `spatial` is set. Otherwise its
  // parameters stay as ParseMpptype created them, and Refine adds those of the base.
  if (type != PictureType::kEp) return ParseWarp(bits, resampling.warp) && ParseFill(bits, resampling.fill);
  if (spatial) ParseWarpRefinement(bits, resampling.warp);
  return true;
}

// H.263 annex L. Nothing in it reaches the host, so only its length matters.
void SkipSupplementalInformation(BitReader& bits) {
  constexpr uint32_t kChromaKeying = 12;
  const auto readOctet = [&bits] { return bits.Read(9) & 0xFF; };  // After a PEI bit of any value.
  while (bits.ReadFlag()) {
    const uint32_t function = bits.Read(4);
    int octets = static_cast<int>(bits.Read(4));
    if (function == kChromaKeying) {
      readOctet();
      const uint32_t flags = octets > 1 ? readOctet() : 0;
      // For chroma keying the flags, not the coded length, tell how much follows: one octet for
      // each of the low three bits and two for each of the next two. Flags of 0b01011 mean 2 + 2 *
      // 1 = 4 more octets.
      octets = std::popcount(flags & 0b00111) + 2 * std::popcount(flags & 0b11000);
    }
    while (octets-- > 0) readOctet();
  }
}

// `picture` holds what the slices of one picture must agree on, and `slice` what may differ
// between them.
struct G2SliceHeader {
  G2PictureFields picture;
  PictureSize size;
  SliceHeader slice;
  bool filterOff;
};

std::optional<G2SliceHeader> ParseG2Header(BitReader& bits, const Rvg2OpenParams& params) {
  G2SliceHeader header{.size = params.size};
  header.picture.type = static_cast<G2PictureFields::Type>(bits.Read(2));
  bits.Skip(1);
  header.slice.quant = static_cast<int>(bits.Read(kQuantBits));
  header.filterOff = params.format == Rvg2Format::kVersion22 && bits.ReadFlag();
  header.picture.tr = static_cast<int>(bits.Read(params.TrBits()));
  if (!params.sizeTable.empty()) {
    // Just enough bits for the last index: three sizes take bit_width(2) = 2 bits, which can also
    // hold 3, so the range check is needed. A table of one entry takes no bits.
    header.picture.sizeIndex = bits.Read(static_cast<int>(std::bit_width(params.sizeTable.size() - 1)));
    if (header.picture.sizeIndex >= params.sizeTable.size()) return std::nullopt;
    header.size = params.sizeTable[header.picture.sizeIndex];
  }
  // The width of the address depends on the number of macroblocks, so the size must be settled
  // first.
  header.slice.address = static_cast<int>(bits.Read(MacroblockAddressBits(header.size.Macroblocks())));
  header.picture.roundingControl = bits.ReadFlag();
  if (params.format == Rvg2Format::kVersion21 && header.picture.type == G2PictureFields::kB) {
    header.picture.trbAndDbquant = bits.Read(5);
  }
  // No slice has a quantiser of 0, so that is taken as damage, as is running out of data.
  if (header.slice.quant == 0 || bits.Overrun()) return std::nullopt;
  return header;
}

}  // namespace

std::optional<Rvg2PictureHeader> ParseH263PictureHeader(BitReader& bits, const SegmentMap& segments,
                                                        const PictureFormat& inForce) {
  if (!FindPictureStartCode(bits)) return std::nullopt;
  Rvg2PictureHeader header;
  header.tr = static_cast<int>(bits.Read(8));
  if (!bits.ReadFlag()) return std::nullopt;

  // A receiver that lost the header writes one with this bit set, which H.263 forbids.
  if (bits.ReadFlag()) {
    if (!segments.trailer()) return std::nullopt;
    // The trailer stands in for the whole header, so the reader jumps to the next slice or group.
    // With a trailer of another tag, parsing simply goes on with the header as it was sent.
    if (segments.trailer()->tag == kBaselineTrailerTag) {
      if (segments.SkipToNextSlice(bits, bits.Position()) != Resync::kAtSlice) return std::nullopt;
      return HeaderFromTrailer(*segments.trailer());
    }
  }

  bits.Skip(3);  // Split screen, document camera, freeze release.
  const uint32_t sourceFormat = bits.Read(3);
  const bool valid = sourceFormat == kPlusTypeFormat ? ParsePlusType(bits, inForce, header)
                                                     : ParseBaselineType(bits, sourceFormat, header);
  if (!valid || bits.Overrun()) return std::nullopt;
  return header;
}

bool ParseH263PictureHeaderTail(BitReader& bits, bool spatial, Rvg2PictureHeader& header) {
  // Leaves the start code unread for SkipStartCode. Without one, the fields below are read as for
  // any other header.
  if (header.fromTrailer && StartCodeFollows(bits)) return true;  // The group's header brings the quantiser.

  if (header.resampling && !ParseResampling(bits, header.type, spatial, *header.resampling)) return false;
  header.quant = static_cast<int>(bits.Read(kQuantBits));
  if (header.quant == 0) return false;
  // With PLUSPTYPE this bit came earlier, in ParsePlusType, and the short circuit keeps it from
  // being read twice. The false below then comes with `unserved` set, which tells it from damage.
  header.unserved = !header.plusType && bits.ReadFlag();  // Continuous presence.
  if (header.unserved) return false;
  if (header.pbFrame) {
    header.trb = static_cast<int>(bits.Read(3));
    header.dbquant = static_cast<int>(bits.Read(2));
  }
  SkipSupplementalInformation(bits);
  return !bits.Overrun();
}

std::optional<Rvg2PictureHeader> ParseG2PictureHeader(BitReader& bits, SegmentMap& segments,
                                                      const Rvg2OpenParams& params) {
  // If the current segment is unusable, the first intact slice takes over, so the picture may
  // begin at an address other than 0. `firstAddress` records that.
  if (!segments.CurrentSegmentValid(bits) && segments.SkipToNextSlice(bits, 0) != Resync::kAtSlice) return std::nullopt;
  const std::optional<G2SliceHeader> first = ParseG2Header(bits, params);
  if (!first) return std::nullopt;

  constexpr PictureType kTypes[] = {PictureType::kI, PictureType::kI, PictureType::kP, PictureType::kB};
  Rvg2PictureHeader header{.tr = first->picture.tr,
                           .type = kTypes[first->picture.type],
                           .size = first->size,
                           .plusType = true,
                           .options = params.options,
                           .roundingControl = first->picture.roundingControl,
                           .filterOff = first->filterOff,
                           .quant = first->slice.quant,
                           .g2 = first->picture,
                           .firstAddress = first->slice.address};
  if (header.type != PictureType::kI) header.options.advancedIntra = false;
  return header;
}

// Tells features that are not decoded from damage. A layer of 0 passes here and fails in
// IsDecodable.
bool IsServed(const Rvg2PictureHeader& header) {
  const CodingOptions& options = header.options;
  if (options.arithmeticCoding || options.referenceSelection || options.independentSegments) return false;
  // Only one layer of references is kept. B pictures are no references, so they may lie in any layer above it. There
  // is no layer 0, so that is damage.
  const bool servedLayer = header.type == PictureType::kB || header.layer <= 1;
  return servedLayer && header.referenceLayer <= 1 && !header.reducedResolution &&
         header.size.width <= PictureSize::kMaxWidth && header.size.height <= PictureSize::kMaxHeight;
}

bool IsDecodable(const Rvg2PictureHeader& header) {
  return IsServed(header) && header.layer >= 1 && header.referenceLayer >= 1 && header.size.IsValid();
}

void RestrictOptions(Rvg2PictureHeader& header) {
  CodingOptions& options = header.options;
  // Intra pictures have no motion vectors and no inter blocks, so these options would have nothing
  // to act on.
  if (header.type == PictureType::kI || header.type == PictureType::kEi) {
    options.alternativeInterVlc = options.unrestrictedVectors = false;
  }
  // A baseline PB frame has type kP and so keeps advanced prediction.
  if (header.type != PictureType::kP && header.type != PictureType::kImprovedPb) options.advancedPrediction = false;
}

bool SkipStartCode(BitReader& bits) {
  if (!StartCodeFollows(bits)) return false;
  // The extra bit is the one that ends the run of zeros. The reader then stands at the slice or
  // group header proper.
  bits.Skip(bits.PeekZeros() + 1);
  return true;
}

std::optional<SliceHeader> ParseH263SliceHeader(BitReader& bits, const Rvg2PictureHeader& picture, bool first) {
  constexpr int kWidestAddressWithoutMarker = 11;
  if (!bits.ReadFlag()) return std::nullopt;
  const int addressBits = MacroblockAddressBits(picture.size.Macroblocks());
  SliceHeader slice{static_cast<int>(bits.Read(addressBits)), picture.quant};
  // The slice at address 0 right after the picture header omits its quantiser and GFID and takes
  // the picture's quantiser. If that slice was lost, the first one found has another address and
  // the long form.
  const bool brief = first && slice.address == 0;
  if (!brief) {
    // A long address could run into the zeros of neighbouring fields and look like a start code,
    // so a marker bit follows it.
    if (addressBits > kWidestAddressWithoutMarker && !bits.ReadFlag()) return std::nullopt;
    slice.quant = static_cast<int>(bits.Read(kQuantBits));
  }
  if (!bits.ReadFlag()) return std::nullopt;
  if (!brief) bits.Skip(2);  // GFID
  return slice;
}

std::optional<SliceHeader> ParseG2SliceHeader(BitReader& bits, const Rvg2PictureHeader& picture,
                                              const Rvg2OpenParams& params) {
  const std::optional<G2SliceHeader> header = ParseG2Header(bits, params);
  // Fields that differ from the first slice's mean another picture or damage, so the slice is
  // refused.
  if (!header || header->picture != picture.g2) return std::nullopt;
  return header->slice;
}

std::optional<SliceHeader> ParseGobHeader(BitReader& bits, PictureSize size) {
  const int number = static_cast<int>(bits.Read(5));
  bits.Skip(2);  // GFID
  const int quant = static_cast<int>(bits.Read(kQuantBits));
  if (number == 0) return std::nullopt;
  // At 176x144 a group is one row of 11 macroblocks, so group 3 starts at address 33.
  return SliceHeader{number * MacroblocksPerGob(size), quant};
}

// A group spans one, two or four macroblock rows depending on the height: 1408x1152 has 88 columns
// and 72 rows, so 88 * 4 = 352 macroblocks in each of 18 groups.
int MacroblocksPerGob(PictureSize size) { return size.Columns() * (size.Rows() <= 25 ? 1 : size.Rows() <= 50 ? 2 : 4); }

}  // namespace quobrin::rvg2
