/*
 * Takes a packet from its header to the output of its picture. DecodePacket first serves requests
 * for a picture held back, then has AcceptHeader parse the header and ask the host, and hands on
 * to DecodeB or DecodeReference. Both parse into the work frame; a reference is committed to
 * frames_ only once that has succeeded, while a B picture is never committed. Reconstruction,
 * concealment and deblocking follow in that order, before the picture goes to order_. After a
 * flush, awaited_ turns pictures away until their references can be there.
 */
#include "rvg2/decoder.h"

#include <utility>

#include "rvg2/concealment.h"

namespace quobrin::rvg2 {
namespace {

// A packet of this size is a placeholder, and holds no picture.
constexpr size_t kPlaceholderSize = 8;

// A B picture that lacks more is not worth showing.
constexpr int kMaxMissingPercentOfB = 2;

constexpr uint32_t kLevelOfWholeSampleB = 4;
constexpr uint32_t kLevelOfWholeSampleP = 7;
constexpr uint32_t kMaxLevel = 9;

FrameClass ClassOf(const Rvg2PictureHeader& header) {
  if (header.IsKey()) return kFrameClassKey;
  if (header.type == PictureType::kI || header.type == PictureType::kP) return kFrameClassReference;
  return header.type == PictureType::kB ? FrameClass{kFrameClassNonReference} : FrameClass{kRvg2FrameClassOther};
}

// Higher levels cost less work, and B pictures give way first: level 3 keeps half samples for
// both, level 5 only for P, and level 8 for neither.
Rvg2EffortFlags EffortAt(uint32_t level) {
  return {.b = level >= kLevelOfWholeSampleB ? Precision::kWholeSample : Precision::kHalfSample,
          .p = level >= kLevelOfWholeSampleP ? Precision::kWholeSample : Precision::kHalfSample};
}

}  // namespace

// The parameters are moved into params_, which is declared first, so the other members must be
// built from params_ and not from the emptied argument.
Rvg2Core::Rvg2Core(const OpenRecord& record, Rvg2OpenParams params)
    : params_(std::move(params)),
      decider_(record),
      output_(record, params_),
      order_(params_, frames_, output_),
      deblocker_(kRvg2DeblockStrengthSets[params_.strengthSet]),
      format_{.size = params_.size} {}

void Rvg2Core::DecodePacket(const Rvg2Packet& packet) {
  if (output_.pool().GetFramePoolCount() == 0 || packet.data.size() == kPlaceholderSize) return;
  if (ServeOutputRequest(packet)) return;

  // Cleared only now, because ServeOutputRequest needs to know how the previous packet ended.
  latestDecoded_ = false;
  segments_.Attach(packet.data, packet.segments);
  BitReader bits(packet.data);
  const std::optional<Rvg2PictureHeader> header = AcceptHeader(bits, packet);
  if (!header) return;
  latestDecoded_ =
      header->type == PictureType::kB ? DecodeB(*header, bits, packet) : DecodeReference(*header, bits, packet);
  if (latestDecoded_) latestType_ = header->type;
}

void Rvg2Core::Flush() {
  output_.pool().FlushOutput();
  frames_.Clear();
  // Without its references gone from frames_, a later P or B picture could not be predicted, so
  // decoding resumes at an intra picture.
  awaited_ = Awaited::kIntra;
  effort_ = {};
  order_.DropHeld();
  latestDecoded_ = false;
}

// True if the packet only asks for the picture that is held back.
bool Rvg2Core::ServeOutputRequest(const Rvg2Packet& packet) {
  if (packet.endOfStream && (packet.data.empty() || (packet.outputPending && order_.reordering()))) {
    order_.OutputAtEnd(packet);
    return true;
  }
  if (packet.data.empty()) return true;
  // False lets the packet be decoded as a new one. Flush resets latestDecoded_ along with frames_,
  // so newest() is not read below while there are no references.
  if (!packet.outputPending || !latestDecoded_) return false;
  // The host repeats the packet that it has just given.
  if (latestType_ == PictureType::kB || frames_.newest()->header.pbFrame) order_.OutputPending(packet);
  return true;
}

std::optional<Rvg2PictureHeader> Rvg2Core::AcceptHeader(BitReader& bits, const Rvg2Packet& packet) {
  // An H.263 header is read in two parts, and the tail only once the picture is known to be
  // wanted. The tail needs to know whether the size changed, so format_ must still describe the
  // earlier picture until then.
  std::optional<Rvg2PictureHeader> header = params_.IsG2() ? ParseG2PictureHeader(bits, segments_, params_)
                                                           : ParseH263PictureHeader(bits, segments_, format_);
  refused_ |= header && header->unserved;
  if (!header || header->unserved || !PassesWait(header->type) || !HostWants(*header, packet)) return std::nullopt;
  if (!params_.IsG2() && !ParseH263PictureHeaderTail(bits, header->size != format_.size, *header)) {
    refused_ |= header->unserved;
    return std::nullopt;
  }

  // Kept as they were sent, before RestrictOptions changes the header, since the next H.263 header
  // is parsed against format_.
  format_.options = header->options;
  refused_ |= !IsServed(*header);
  if (!IsDecodable(*header)) return std::nullopt;
  if (header->type != PictureType::kB) format_.size = header->size;
  RestrictOptions(*header);
  return header;
}

// The B pictures right after the intra picture lack their forward reference, so they are passed over too.
bool Rvg2Core::PassesWait(PictureType type) {
  if (awaited_ == Awaited::kIntra) {
    if (type != PictureType::kI) return false;
    awaited_ = Awaited::kReference;
  } else if (awaited_ == Awaited::kReference) {
    if (type >= PictureType::kB) return false;
    awaited_ = Awaited::kNothing;
  }
  return true;
}

bool Rvg2Core::HostWants(const Rvg2PictureHeader& header, const Rvg2Packet& packet) {
  const FrameDecision decision = decider_.Ask(ClassOf(header), packet.At(packet.Time()));
  if (decision.skip) {
    // Later pictures may predict from a skipped reference, so everything up to the next intra
    // picture goes with it. This also undoes the step that PassesWait has just made in awaited_.
    if (header.type != PictureType::kB) Flush();
    return false;
  }
  // A level above the range leaves the previous effort in force.
  if (decision.level <= kMaxLevel) effort_ = EffortAt(decision.level);
  return true;
}

bool Rvg2Core::DecodeReference(Rvg2PictureHeader header, BitReader bits, const Rvg2Packet& packet) {
  // Without B pictures a stream has no use for TR, and its encoder may never count.
  if (header.type == PictureType::kP && !order_.reordering() && frames_.RepeatsNewestTr(header)) ++header.tr;
  if (!frames_.HasReferencesFor(header)) return false;
  // Parsed before anything is committed, so a failure leaves the references as they were.
  const std::optional<int> missing = ParsePass(header, bits, {});
  if (!missing) return false;

  order_.MakeWayFor(header, packet);
  const bool replaces = frames_.RepeatsNewestTr(header);
  Rvg2Frame& frame = frames_.Commit(replaces);
  // After a replacement the former newest reference is found in the work frame, otherwise it has
  // become the older one.
  ReconstructReference(frame, replaces ? &frames_.work() : frames_.older(), *missing);
  // The B part of a PB frame counts as the stream's first B picture.
  anyB_ |= header.pbFrame;
  order_.OutputReference(bPart_.planes(), packet);
  return true;
}

bool Rvg2Core::DecodeB(const Rvg2PictureHeader& header, BitReader bits, const Rvg2Packet& packet) {
  // Comes before the checks, so that even a B picture that is then dropped turns reordering on.
  order_.ExpectBPictures();
  if (!frames_.older()) return false;
  const Rvg2Frame& backward = *frames_.newest();
  const int trb = params_.TrDistance(frames_.older()->header.tr, header.tr);
  // The colocated macroblocks are those of the backward reference, so both pictures need the same
  // size.
  if (header.size != backward.header.size || !order_.HasPlaceFor(trb)) return false;

  const std::optional<int> missing = ParsePass(header, bits, backward.macroblocks);
  if (!missing) return false;
  const bool followsAnotherB = std::exchange(anyB_, true);
  // The division rounds down: of 396 macroblocks, 11 missing give 2 percent and pass, while 12
  // give 3 and do not.
  if (followsAnotherB && *missing * 100 / header.size.Macroblocks() > kMaxMissingPercentOfB) return false;

  Rvg2Frame& frame = frames_.work();
  const Planes& samples = frame.samples.planes();
  const ReconstructionPictures pictures{.forward = &frames_.Forward(header),
                                        .p = &backward.samples.planes(),
                                        .b = &samples,
                                        .direct = ScalerFor(header, trb),
                                        .colocated = backward.macroblocks};
  Rvg2ReconstructMacroblocks(frame, coefficients_.data(), pictures, effort_);
  if (*missing > 0) Rvg2ConcealPicture(frame, pictures.forward, params_.IsG2(), *missing);
  // Whether to filter is an option of the backward reference, not of the B picture. Borders are
  // not extended afterwards, as nothing predicts from this picture.
  if (backward.header.options.deblocking && !header.filterOff) deblocker_.Deblock(samples, frame, header.quant);

  order_.OutputB(frame, trb, packet);
  return true;
}

// Fills the work frame's records and the coefficients, and answers how many macroblocks are missing.
std::optional<int> Rvg2Core::ParsePass(const Rvg2PictureHeader& header, BitReader bits,
                                       std::span<const Macroblock> colocated) {
  Rvg2Frame& frame = frames_.work();
  frame.header = header;
  AllocateSamples(frame.samples, header.size);
  return PictureParser(bits, segments_, params_, frame, colocated, coefficients_).Parse();
}

// `base` is the reference that was the newest before `frame`.
void Rvg2Core::ReconstructReference(Rvg2Frame& frame, const Rvg2Frame* base, int missing) {
  const Rvg2PictureHeader& header = frame.header;
  const Planes& samples = frame.samples.planes();
  ReconstructionPictures pictures{.p = &samples};
  if (frames_.older()) {
    pictures.forward = &frames_.Forward(header, &base->header);
  } else if (missing > 0) {
    // With no reference to predict from, missing macroblocks would otherwise show whatever the
    // buffer held before.
    for (const Plane& plane : samples) FillPlane(plane, kMidGrey);
  }
  if (header.IsEnhancement()) pictures.upward = &frames_.Upward(*base, header);
  if (header.pbFrame) {
    AllocateSamples(bPart_, header.size);
    pictures.b = &bPart_.planes();
    // Keeps the B part from lying beyond its own P picture: a trb of 5 at a reference distance of
    // 3 becomes 3.
    pictures.direct = ScalerFor(header, std::min(header.trb, order_.ReferenceDistance()));
  }

  Rvg2ReconstructMacroblocks(frame, coefficients_.data(), pictures, effort_);
  if (missing > 0 && !header.IsEnhancement()) Rvg2ConcealPicture(frame, pictures.forward, params_.IsG2(), missing);
  if (header.options.deblocking && !header.filterOff) {
    // With a default of 0, edges between macroblocks that are not coded stay as they are in the P
    // picture, while the B part filters them too.
    deblocker_.Deblock(samples, frame, 0);
    if (pictures.b) deblocker_.Deblock(*pictures.b, frame, header.quant);
  }
  // Has to come last, so that the borders repeat the final, filtered samples for the pictures that
  // predict from this one.
  ExtendAllBorders(samples);
}

DirectScaler Rvg2Core::ScalerFor(const Rvg2PictureHeader& header, int trb) {
  // A distance of at least 1 keeps a zero from reaching the scaler.
  return {trb, std::max(order_.ReferenceDistance(), 1), !params_.IsG2(), VectorRangeOf(header.options, header.plusType),
          header.size};
}

}  // namespace quobrin::rvg2
