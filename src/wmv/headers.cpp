/*
 * Turns the leading bits of a stream and of each picture into plain structures. The sequence
 * header completes what the host stated, and a parser made for one picture then reads its header
 * against that and against the state left by earlier pictures. Fields follow each other without
 * markers, so each read has to happen in stream order and under the right condition, or all later
 * fields shift. Headers that cannot be decoded give no value.
 */
#include "wmv/headers.h"

#include <algorithm>

#include "quobrin/records.h"

namespace quobrin::wmv {
namespace {

constexpr int kBufferFullnessBits = 7;

int ReadField(BitReader& bits, int count) { return static_cast<int>(bits.Read(count)); }

void ParseWmv2Extradata(BitReader& bits, SequenceHeader& sequence) {
  sequence.frameRate = ReadField(bits, 5);
  bits.Skip(11);  // The bit rate.
  sequence.mspelAllowed = bits.ReadFlag();
  sequence.loopFilter = bits.ReadFlag();
  sequence.transformTypeEnabled = bits.ReadFlag();
  sequence.x8Allowed = bits.ReadFlag();
  sequence.mvPredictorBitEnabled = bits.ReadFlag();
  sequence.perMbTablesAllowed = bits.ReadFlag();
  sequence.sliceCode = ReadField(bits, 3);
}

// A stream that declares the Simple profile but turns on a tool listed here is refused rather than
// decoded as Main.
bool FitsSimpleProfile(const SequenceHeader& sequence) {
  return sequence.fastUvMc && !sequence.syncMarkers && !sequence.extendedMv && !sequence.loopFilter &&
         !sequence.multiRes && !sequence.rangeRed && sequence.dquant == 0 && sequence.maxBFrames == 0;
}

// STRUCT_C of SMPTE 421M annex J.
bool ParseWmv3SequenceHeader(BitReader& bits, SequenceHeader& sequence) {
  enum Profile { kSimple, kMain };
  const uint32_t profile = bits.Read(2);
  const bool chroma411 = bits.ReadFlag();
  const bool sprites = bits.ReadFlag();
  sequence.simpleProfile = profile == kSimple;
  // The code counts steps of four frames per second from 2, so 7 stands for 30.
  sequence.frameRate = 2 + 4 * ReadField(bits, 3);
  bits.Skip(5);  // BITRTQ_POSTPROC.
  sequence.loopFilter = bits.ReadFlag();
  const bool x8Pictures = bits.ReadFlag();
  sequence.multiRes = bits.ReadFlag();
  const bool fastTransform = bits.ReadFlag();
  sequence.fastUvMc = bits.ReadFlag();
  sequence.extendedMv = bits.ReadFlag();
  sequence.dquant = ReadField(bits, 2);
  sequence.transformTypeEnabled = bits.ReadFlag();
  sequence.perMbTablesAllowed = bits.ReadFlag();
  sequence.overlap = bits.ReadFlag();
  sequence.syncMarkers = bits.ReadFlag();
  sequence.rangeRed = bits.ReadFlag();
  sequence.maxBFrames = ReadField(bits, 3);
  sequence.quantizer = static_cast<QuantizerMode>(bits.Read(2));
  sequence.fInterpFlag = bits.ReadFlag();
  // The flag is stored inverted: a 0 bit marks the early variant.
  sequence.earlyVariant = !bits.ReadFlag();

  if (chroma411 || sprites || x8Pictures || !fastTransform) return false;
  // Two bits can also hold 2 and 3, which are neither profile and fail here.
  return profile == kMain || (profile == kSimple && FitsSimpleProfile(sequence));
}

// Serves for one picture, because Parse moves the finished header out.
class PictureHeaderParser {
 public:
  PictureHeaderParser(BitReader& bits, const SequenceHeader& sequence, StreamState& state)
      : bits_(bits), sequence_(sequence), state_(state) {}

  std::optional<PictureHeader> Parse() {
    header_.geometry = sequence_.geometry();
    if (!(sequence_.format == Format::kWmv3 ? ParseWmv3() : ParseMsMpeg4())) return std::nullopt;

    // Intra pictures set the control and each P picture flips it, while B pictures leave it and
    // use the current value. The sequence I, P, B, P thus gives 1, 0, 0, 1 where the stream
    // toggles at all.
    if (header_.type != PictureType::kB) state_.roundingControl = IsIntra(header_.type) || !state_.roundingControl;
    header_.rounding = state_.roundingToggles && state_.roundingControl;
    return std::move(header_);
  }

 private:
  void ParseCoefficientTables() {
    // Without permission no bit is read. With per-macroblock tables the two AC indices are absent
    // here and keep their defaults, but the DC flag below still follows.
    header_.perMbCoefTable = state_.perMbTablesAllowed && bits_.ReadFlag();
    if (!header_.perMbCoefTable) {
      header_.acTableIndex = ReadTernary(bits_);
      header_.acTableIndex2 = IsIntra(header_.type) ? ReadTernary(bits_) : header_.acTableIndex;
    }
    header_.dcTableIndex = bits_.ReadFlag();
  }

  // ---- MS-MPEG4 version 2, WMV1 and WMV2 ----

  bool ParseMsMpeg4() {
    constexpr int kMidRateTables = 2;
    const bool wmv2 = sequence_.format == Format::kWmv2;
    const int type = ReadField(bits_, wmv2 ? 1 : 2);
    // Two bits can hold 3, which has no picture type.
    if (type > static_cast<int>(PictureType::kB)) return false;
    header_.type = static_cast<PictureType>(type);
    if (wmv2 && header_.type == PictureType::kI) bits_.Skip(kBufferFullnessBits);
    header_.pquant = ReadField(bits_, 5);
    if (header_.pquant == 0) return false;

    if (header_.type == PictureType::kI) {
      if (!SetSliceRows()) return false;
      // This has to come before ParseCoefficientTables, which depends on the permission for
      // per-macroblock tables that the extension sets.
      if (sequence_.format == Format::kWmv1) ParsePictureExtension(bits_, sequence_, state_);
      header_.x8Picture = sequence_.x8Allowed && bits_.ReadFlag();
    } else {
      ParseMsMpeg4InterPictureHeader();
    }
    header_.sliceRows = std::max(state_.sliceRows, 1);

    if (sequence_.format == Format::kMsMpeg4V2) {
      // This format has no table bits in its header: both AC indices are fixed, and mvTable stays
      // null.
      header_.acTableIndex = header_.acTableIndex2 = kMidRateTables;
    } else if (!header_.x8Picture) {
      ParseCoefficientTables();
      if (header_.type != PictureType::kI) header_.mvTable = &msmpeg4::kMvTableSet[bits_.ReadFlag()];
    }
    return true;
  }

  bool SetSliceRows() {
    constexpr int kCodeOfNoSlices = 22;
    const int slices = sequence_.format == Format::kWmv2 ? sequence_.sliceCode : ReadField(bits_, 5) - kCodeOfNoSlices;
    // Only the first usable count has effect. With 18 macroblock rows, code 24 means two slices of
    // 9 rows, and more slices than rows give one row each. If the first count is not positive, the
    // value stays 0 and the picture is refused.
    if (state_.sliceRows == 0 && slices > 0) state_.sliceRows = std::max(header_.geometry.mbRows / slices, 1);
    return state_.sliceRows != 0;
  }

  void ParseMsMpeg4InterPictureHeader() {
    header_.interIntraPrediction = state_.interIntraPrediction;
    if (sequence_.format != Format::kWmv2) {
      header_.skipped.raw = bits_.ReadFlag();
      header_.cbpTable = &msmpeg4::kPMbTable;
      return;
    }

    header_.skipped = DecodeSkipMap(bits_, header_.geometry);
    // By range of quantizers and by code. The shortest code selects the table that was made for the range.
    constexpr int kTableChoices[3][3] = {{0, 2, 1}, {1, 0, 2}, {2, 1, 0}};
    // Quantizers up to 10 give range 0, up to 20 range 1 and the rest range 2. At a quantizer of
    // 15 the codes 0, 10 and 11 therefore select tables 1, 0 and 2.
    const int range = (header_.pquant > 10) + (header_.pquant > 20);
    header_.cbpTable = &kWmv2PMbTables[kTableChoices[range][ReadTernary(bits_)]];
    header_.mspel = sequence_.mspelAllowed && bits_.ReadFlag();
    if (!sequence_.transformTypeEnabled) return;
    // A set flag means one transform type for the whole picture, hence the negation. The ternary
    // code reaches only the first three types.
    header_.perMbTransform = !bits_.ReadFlag();
    if (!header_.perMbTransform) header_.frameTransformType = static_cast<TransformType>(ReadTernary(bits_));
  }

  // ---- WMV3: SMPTE 421M 7.1.1 ----

  bool ParseWmv3() {
    constexpr int kMinOverlapQuant = 9;
    // The flag counts as 0 or 1, so two or three bits are skipped.
    bits_.Skip(sequence_.fInterpFlag + 2);  // INTERPFRM and FRMCNT.
    header_.rangeRedFrm = sequence_.rangeRed && bits_.ReadFlag();
    if (!ParsePictureType()) return false;
    if (IsIntra(header_.type)) bits_.Skip(kBufferFullnessBits);
    if (!ParseQuantizer()) return false;
    // Needs the quantizer and the type, both of which are known only by now.
    header_.overlapActive = sequence_.overlap && header_.pquant >= kMinOverlapQuant && header_.type != PictureType::kB;
    if (sequence_.extendedMv) header_.mvRange = bits_.ReadUnary(false, 3);
    if (sequence_.multiRes && IsAnchor(header_.type)) state_.resPic = ReadField(bits_, 2);
    header_.resPic = state_.resPic;
    // The bitplanes read below are sized by this geometry, so the reduction has to precede them.
    header_.geometry = header_.geometry.Reduced(header_.resPic);

    if (!IsIntra(header_.type) && !ParseWmv3InterPictureHeader()) return false;
    ParseCoefficientTables();
    return true;
  }

  bool ParsePictureType() {
    constexpr PictureType kTypes[] = {PictureType::kP, PictureType::kI, PictureType::kB};
    header_.type = kTypes[bits_.ReadUnary(true, sequence_.maxBFrames == 0 ? 1 : 2)];
    return header_.type != PictureType::kB || ParseBFraction();
  }

  bool ParseBFraction() {
    constexpr struct {
      int8_t numerator;
      int8_t denominator;
    } kFractions[] = {{1, 2}, {1, 3}, {2, 3}, {1, 4}, {3, 4}, {1, 5}, {2, 5}, {3, 5}, {4, 5}, {1, 6}, {5, 6},
                      {1, 7}, {2, 7}, {3, 7}, {4, 7}, {5, 7}, {6, 7}, {1, 8}, {3, 8}, {5, 8}, {7, 8}};
    constexpr int kLongCode = 7;
    constexpr int kReserved = std::size(kFractions);

    int index = ReadField(bits_, 3);
    // The short codes 0 to 6 are indices themselves. After 7, four more bits extend the index to
    // the range 7 to 22.
    if (index == kLongCode) index += ReadField(bits_, 4);
    if (index < kReserved) {
      const auto [numerator, denominator] = kFractions[index];
      // The division is rounded before the multiplication, and the order matters: 2/3 gives 2 * 85
      // = 170, whereas rounding 512 / 3 would give 171.
      header_.bFraction = numerator * DivideRoundingToNearest<int>(kBFractionOne, denominator);
    } else {
      // The table has 21 entries, so index 21 is refused below and 22 turns the picture into BI.
      header_.type = PictureType::kBi;
    }
    return index != kReserved;
  }

  bool ParseQuantizer() {
    constexpr int kMaxHighRateIndex = 8;
    // The implicit quantizer steps back where it turns non-uniform.
    constexpr uint8_t kPqindexToPquant[32] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  6,  7,  8,  9,  10, 11, 12,
                                              13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 27, 29, 31};
    const int pqIndex = ReadField(bits_, 5);
    // Judged by the index and not by the quantizer: under the implicit mode, index 9 means a
    // quantizer of 6 but does not count as high rate.
    header_.highRate = pqIndex <= kMaxHighRateIndex;
    header_.halfQuantStep = header_.highRate && bits_.ReadFlag();
    header_.pquant = pqIndex;
    if (sequence_.quantizer == QuantizerMode::kImplicit) {
      header_.uniformQuant = header_.highRate;
      // Index 8 gives quantizer 8 and is still uniform, while index 9 gives 6 and is not.
      header_.pquant = kPqindexToPquant[pqIndex];
    } else if (sequence_.quantizer == QuantizerMode::kExplicit) {
      header_.uniformQuant = bits_.ReadFlag();
    } else {
      header_.uniformQuant = sequence_.quantizer == QuantizerMode::kUniform;
    }
    // Index 0 is refused, so no picture goes on with a quantizer of 0.
    return pqIndex != 0;
  }

  bool ParseWmv3InterPictureHeader() {
    if (header_.type == PictureType::kB) {
      // B pictures have a single mode bit, and their plane of direct macroblocks comes before the
      // plane of skipped ones.
      header_.mvMode = bits_.ReadFlag() ? MvMode::kOneMv : MvMode::kHalfPelBilinear;
      if (!ParseBitplane(header_.direct)) return false;
    } else {
      ParseMvMode();
      // Intensity compensation belongs to the Main profile.
      if (header_.intensityComp && sequence_.simpleProfile) return false;
      if (header_.mvMode == MvMode::kMixed && !ParseBitplane(header_.fourMv)) return false;
    }
    if (!ParseBitplane(header_.skipped)) return false;

    header_.mvTable = &kMvDataTableSet[bits_.Read(2)];
    header_.cbpTable = &kCbpcyTableSet[bits_.Read(2)];
    if (sequence_.dquant != 0) ParseVopDquant();
    if (sequence_.transformTypeEnabled) {
      header_.perMbTransform = !bits_.ReadFlag();
      if (!header_.perMbTransform) header_.frameTransformType = static_cast<TransformType>(bits_.Read(2));
    }
    return true;
  }

  void ParseMvMode() {
    using enum MvMode;
    constexpr MvMode kFineModes[] = {kOneMv, kMixed, kHalfPel, kHalfPelBilinear};
    constexpr MvMode kCoarseModes[] = {kHalfPelBilinear, kOneMv, kHalfPel, kMixed};
    // The codes 1, 01, 001 and 000 give the indices 0 to 3. After 000 one more bit tells the
    // fourth mode, 0, from intensity compensation, 1.
    int index = bits_.ReadUnary(true, 3);
    if (index == 3 && bits_.ReadFlag()) {
      index = bits_.ReadUnary(true, 3);  // MVMODE2.
      // A braced list is evaluated from left to right, so the scale is read before the shift.
      // Function arguments would not guarantee that.
      header_.intensityComp = {ReadField(bits_, 6), ReadField(bits_, 6)};
    }
    // The same index names different modes for fine and coarse quantizers, which is why the
    // quantizer has to be parsed first.
    header_.mvMode = (header_.pquant < kCoarseQuant ? kFineModes : kCoarseModes)[index];
  }

  // Leaves `plane` as it was if the decoding fails.
  bool ParseBitplane(Bitplane& plane) {
    std::optional<Bitplane> decoded = DecodeBitplane(bits_, header_.geometry);
    if (decoded) plane = std::move(*decoded);
    return decoded.has_value();
  }

  void ParseVopDquant() {
    enum Profile { kAllEdges, kDoubleEdges, kSingleEdge, kAllMacroblocks };
    constexpr int kDquantAlwaysEdges = 2;
    const bool alwaysEdges = sequence_.dquant == kDquantAlwaysEdges;
    QuantVariation& dq = header_.dq;
    // When the sequence demands edges, neither this flag nor the profile is in the stream.
    dq.varies = alwaysEdges || bits_.ReadFlag();
    if (!dq.varies) return;

    // This kAllEdges is the local profile number 0, not the mask of the same name in
    // QuantVariation.
    const int profile = alwaysEdges ? kAllEdges : ReadField(bits_, 2);
    if (profile == kAllEdges) {
      dq.edges = QuantVariation::kAllEdges;
    } else if (profile == kAllMacroblocks) {
      dq.biLevel = bits_.ReadFlag();
    } else {
      const int edge = ReadField(bits_, 2);
      // A double edge takes the named side and the next, wrapping around: 0 gives left and top
      // (3), and 3 gives bottom and left (9).
      dq.edges = 1 << edge | (profile == kDoubleEdges ? 1 << (edge + 1) % 4 : 0);
    }
    // Without edges or a one-bit choice, each macroblock has its own quantizer code and no
    // alternative is sent here. Otherwise a difference of 2 at a picture quantizer of 5 gives 5 +
    // 1 + 2 = 8.
    if (dq.biLevel || dq.edges != 0) dq.altPquant = ReadQuantDiff(bits_, header_.pquant + 1);
  }

  BitReader& bits_;
  const SequenceHeader& sequence_;
  StreamState& state_;
  PictureHeader header_;
};

}  // namespace

// Accepts the codes in all capitals or all small letters; mixed case gives none.
std::optional<Format> FormatOf(uint32_t fourcc) {
  switch (fourcc) {
    case QUOBRIN_FOURCC('M', 'P', '4', '2'):
    case QUOBRIN_FOURCC('m', 'p', '4', '2'):
      return Format::kMsMpeg4V2;
    case QUOBRIN_FOURCC('W', 'M', 'V', '1'):
    case QUOBRIN_FOURCC('w', 'm', 'v', '1'):
      return Format::kWmv1;
    case QUOBRIN_FOURCC('W', 'M', 'V', '2'):
    case QUOBRIN_FOURCC('w', 'm', 'v', '2'):
      return Format::kWmv2;
    case QUOBRIN_FOURCC('W', 'M', 'V', '3'):
    case QUOBRIN_FOURCC('w', 'm', 'v', '3'):
    case QUOBRIN_FOURCC('W', 'M', 'V', 'P'):
    case QUOBRIN_FOURCC('w', 'm', 'v', 'p'):
      return Format::kWmv3;
    default:
      return std::nullopt;
  }
}

// `stated` is a copy, so what the host gave survives unless the header overrides it. The two
// formats without a sequence header return it unchanged and ignore `bytes`.
std::optional<SequenceHeader> ParseSequenceHeader(SequenceHeader stated, ByteSpan bytes) {
  BitReader bits(bytes);
  if (stated.format == Format::kWmv2) ParseWmv2Extradata(bits, stated);
  if (stated.format == Format::kWmv3 && !ParseWmv3SequenceHeader(bits, stated)) return std::nullopt;
  return stated;
}

std::optional<PictureHeader> ParsePictureHeader(BitReader& bits, const SequenceHeader& sequence, StreamState& state) {
  return PictureHeaderParser(bits, sequence, state).Parse();
}

void ParsePictureExtension(BitReader& bits, const SequenceHeader& sequence, StreamState& state) {
  constexpr int kMaxRateOfFixedTables = 50;
  constexpr int kMaxInterIntraRate = 128;
  constexpr int kInterIntraAreaLimit = 320 * 240;
  const int frameRate = ReadField(bits, 5);
  const int kilobitsPerSecond = ReadField(bits, 11);
  // A frame rate that is already known wins over the one in the picture.
  if (state.frameRate == 0) state.frameRate = frameRate;
  // MS-MPEG4 version 2 ends here, so the tools below keep their initial values.
  if (sequence.format != Format::kWmv1) return;

  state.roundingToggles = bits.ReadFlag();
  state.perMbTablesAllowed = kilobitsPerSecond > kMaxRateOfFixedTables;
  // The area limit is exclusive: at 100 kilobits per second, 176x144 qualifies and 320x240 does
  // not.
  state.interIntraPrediction =
      kilobitsPerSecond <= kMaxInterIntraRate && sequence.width * sequence.height < kInterIntraAreaLimit;
}

}  // namespace quobrin::wmv
