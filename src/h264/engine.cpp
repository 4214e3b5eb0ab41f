/*
 * Turns the NAL units of one stream into pictures, whose slices are decoded at once or buffered
 * for a worker. DecodeNal sorts the units; a slice goes through DecodeSlice, which calls
 * ChangePicture when another picture begins and then AddSlice to give the slice to the decoder in
 * current_. H264FinishPicture submits that decoder to workers_ and moves the picture into dpb_,
 * from which frames go on to output_ and pool_. position_ carries what must be remembered between
 * pictures, and DropPictures resets it. If no picture is free, ChangePicture stops before
 * H264StartPicture, in a state from which the same unit can be given again.
 */
#include "h264/engine.h"

#include <algorithm>

#include "h264/ref_lists.h"
#include "h264/syntax/exp_golomb.h"

namespace quobrin::h264 {
namespace {

constexpr uint32_t kMaxThreads = 16;

// A picture with more data than this is decoded by the calling thread as it arrives, to bound the memory.
constexpr size_t kMaxBufferedBytes = 16 << 20;

// Hosts see this size in the count of free pictures. Only the records that come into use get buffers.
int PoolSize(int threads, uint32_t extraPictures) {
  // HasFreePictures calls this with no extra pictures, so its limit and the pool's real size must
  // come from the same formula.
  return 3 * (threads + kMaxDpbFrames + 1) + static_cast<int>(extraPictures);
}

FrameClass FrameClassOf(const PictureIdentity& picture) {
  return !picture.reference ? kFrameClassNonReference : picture.idr ? kFrameClassKey : kFrameClassReference;
}

// Each shortcut begins with the pictures that nothing predicts from.
DecodeQuality QualityOf(const FrameDecision& decision, bool reference) {
  constexpr uint32_t kHighestLevel = 9;
  // Levels above 9 count as 0, full quality. At level 3 a non-reference picture loses deblocking
  // (3 >= 1) while a reference keeps it (3 < 4); at level 6 only the non-reference one also goes
  // to integer samples.
  const uint32_t level = decision.level <= kHighestLevel ? decision.level : 0;
  return {.skip = decision.skip,
          .deblock = level < (reference ? 4U : 1U),
          .integerSamples = level >= (reference ? 7U : 6U)};
}

}  // namespace

// Thread counts are clamped, so 0 becomes 1 and 40 becomes 16. A single thread gets no workers at
// all, which AddSlice takes as the sign to decode on the calling thread. Members are built in the
// order of their declaration: pool_ needs threads_, output_ needs pool_, and dpb_ needs output_.
H264Engine::H264Engine(const H264OpenRecord& record, EngineKind kind)
    : threads_(static_cast<int>(std::clamp(record.threads, 1U, kMaxThreads))),
      decider_(record.common),
      pool_(record.common, PoolSize(threads_, record.common.extraPictures)),
      output_(pool_),
      dpb_(output_),
      sets_{.engine = kind},
      workers_(threads_ > 1 ? threads_ : 0) {}

Status H264Engine::DecodeNal(const NalUnit& nal) {
  switch (nal.type) {
    case NalType::kSlice:
    case NalType::kIdrSlice:
    case NalType::kPartitionA:
      return DecodeSlice(nal);
    case NalType::kPartitionB:
    case NalType::kPartitionC:
      if (current_) current_->decoder->AddPartition(nal);
      break;
    case NalType::kSei:
      H264ParseSei(nal.payload, sets_, sei_);
      break;
    case NalType::kSps:
      if (const H264Sps* const sps = sets_.H264HandleSps(nal.payload)) sei_.bufferingPeriod[sps->id] = false;
      break;
    case NalType::kPps:
      sets_.H264HandlePps(nal.payload);
      break;
  }
  return S_OK;
}

void H264Engine::Flush() {
  DropPictures();
  output_.ResetTiming();
}

// The order matters: the current picture must be in dpb_ before the flush, and the workers must be
// idle before finished frames are delivered. Resetting position_ last also clears `started`, so
// plain slices are refused until NoteStart sees a new beginning.
void H264Engine::DropPictures() {
  H264FinishPicture();
  workers_.WaitUntilIdle();
  dpb_.Flush();
  dpb_.HoldBackOutput(false);
  output_.DeliverFinished();
  sei_.recoveryFrameCount.reset();
  position_ = {};
}

void H264Engine::FlushOutput() {
  workers_.WaitUntilIdle();
  UpdatedPool().FlushOutput();
}

void H264Engine::SetFrameRate(const FrameRate& rate) {
  frameRate_.reset();
  if (rate.numerator != 0 && rate.denominator != 0) frameRate_ = rate;
}

Status H264Engine::DecodeSlice(const NalUnit& nal) {
  // Another slice means that no more partitions of the one before it will come.
  if (current_) current_->decoder->ClosePartitions();
  if (!MayDecode(nal)) return S_OK;

  BitReader bits(nal.payload);
  std::optional<SliceHeader> slice = H264ParseSliceHeader(bits, nal, sets_);
  // Reads the payload again from its start, since the failed parse has already moved `bits`.
  if (!slice) refused_ |= H264NamesUnservedSets(BitReader(nal.payload), sets_);
  if (slice && (slice->redundant || ContinuesSkippedKey(*slice))) return S_OK;
  NoteStart(nal);
  // This comes after NoteStart, so that a damaged key slice still counts as a start. Data
  // partitioning is not defined together with CABAC.
  if (!slice || (nal.type == NalType::kPartitionA && slice->pps->cabac)) return S_OK;

  if (!current_ || slice->sps != sets_.activeSps || H264IsFirstSliceOfPicture(*slice, current_->firstSlice)) {
    if (const Status status = ChangePicture(*slice, nal.timestamp); Failed(status)) return status;
  }
  // ChangePicture succeeds without a current picture when it skips this one or cannot serve its
  // sequence.
  if (current_) AddSlice(std::move(*slice), bits, nal);
  return S_OK;
}

// Data partitions are decoded wherever they come.
bool H264Engine::MayDecode(const NalUnit& nal) const {
  return position_.started || nal.type != NalType::kSlice || sei_.recoveryFrameCount;
}

bool H264Engine::ContinuesSkippedKey(const SliceHeader& slice) const {
  const std::optional<H264PreviousSlice>& skipped = position_.skippedKey;
  // A slice at the same firstMb is not a continuation but the picture's beginning come again, so
  // it goes on to a new decision.
  return skipped && slice.picture == skipped->picture && slice.firstMb != skipped->firstMb;
}

// Even a key slice that is damaged ends the wait: the pictures after it are decoded without it.
void H264Engine::NoteStart(const NalUnit& nal) {
  const bool idr = nal.type == NalType::kIdrSlice;
  if (position_.started || !(idr || sei_.recoveryFrameCount)) return;
  position_.started = true;
  // After a recovery point the first pictures may lack references, so output is held back; an IDR
  // picture needs none.
  dpb_.HoldBackOutput(!idr);
}

void H264Engine::AddSlice(SliceHeader header, BitReader bits, const NalUnit& nal) {
  const CodedPicture& coded = current_->coded;
  PictureDecoder& decoder = *current_->decoder;
  if (!decoder.Accepts(header)) return;

  Slice slice;
  // The id stands between the header and the slice data, so it must be read before `bits` is
  // handed to the partition.
  if (nal.type == NalType::kPartitionA) slice.partitionId = H264ReadUe(bits);
  // Decoded at once, the slice needs no copy of the unit. One that waits for the workers takes a copy of its own size:
  // holding the collector's buffer, it would keep the buffer's spare room and make the next unit start a new one.
  const bool decodedAtOnce = workers_.workers() == 0;
  slice.partitions[0] = decodedAtOnce ? Partition(bits, nal.storage) : Partition(bits);
  slice.lists = H264BuildRefLists(header, coded, dpb_.stores());
  slice.order = coded.order;
  if (coded.poc() < position_.recoveryPoc) slice.missingReference = decoder.standIn();
  slice.header = std::move(header);

  if (!decoder.hasConcealmentRef()) {
    if (slice.header.type != SliceType::kI) {
      const ListedPicture& first = slice.lists[0][0];
      if (first.picture || !slice.missingReference) decoder.SetConcealmentRef(first.picture, first.structure);
    } else if (const StoredReference chosen = H264ChooseConcealmentRef(coded, dpb_.stores())) {
      decoder.Hold(dpb_.stores()[chosen.store].picture);
      decoder.SetConcealmentRef(dpb_.stores()[chosen.store].picture.get(), chosen.structure);
    }
  }
  // The slice may be decoded after dpb_ has let go of these pictures, so the decoder keeps its own
  // references.
  for (const H264FrameStore& store : dpb_.stores()) {
    if (store.isReference() && slice.header.type != SliceType::kI) decoder.Hold(store.picture);
  }
  decoder.AddSlice(std::move(slice));
  if (decodedAtOnce || decoder.bufferedBytes() > kMaxBufferedBytes) decoder.DecodeBufferedSlices();
}

// Every step before the start can be taken twice.
Status H264Engine::ChangePicture(const SliceHeader& slice, const MediaTimestamp& timestamp) {
  H264FinishPicture();
  if (SkipsReference(slice, timestamp)) return S_OK;
  if (H264ActivateSps(slice)) {
    // A second field goes into its first field's picture, so it needs neither gap frames nor a
    // free picture.
    if (!IsSecondField(slice.picture)) {
      position_.firstField.reset();
      InsertGapFrames(slice);
      // position_.decision survives this return, so the repeated unit does not ask the host a
      // second time.
      if (!HasFreePictures()) return DEC_E_NO_FREE_FRAME;
    }
    H264StartPicture(slice, timestamp);
  } else {
    refused_ = true;
  }
  position_.decision.reset();
  return S_OK;
}

// Without a reference picture nothing can be decoded until the next key picture.
bool H264Engine::SkipsReference(const SliceHeader& slice, const MediaTimestamp& timestamp) {
  if (!position_.decision) position_.decision = decider_.Ask(FrameClassOf(slice.picture), timestamp).IfAnswered();
  // A skipped non-reference picture still goes through the normal steps, marked as skipped,
  // because nothing depends on its samples.
  if (!position_.decision->skip || !slice.picture.reference) return false;
  // The stream goes on, and so do its times.
  DropPictures();
  pool_.ForEachQueued([](H264Picture& picture) { picture.timing.timestamp.discontinuity = 1; });
  // Must follow DropPictures, which would erase it along with the rest of position_.
  position_.skippedKey.emplace(slice);
  return true;
}

bool H264Engine::H264ActivateSps(const SliceHeader& slice) {
  if (slice.picture.idr) sei_.noOutputOfPriorPics = slice.marking.noOutputOfPriorPics;
  if (slice.sps == sets_.activeSps) return true;

  // Stays null if the sequence cannot be served, so each later slice comes back through
  // ChangePicture and is refused again.
  sets_.activeSps = nullptr;
  position_.firstField.reset();
  position_.prevRefFrameNum.reset();
  // The old frames must leave before Init sets the buffer up for the new sequence.
  if (!sei_.noOutputOfPriorPics) dpb_.Flush();
  const std::optional<int> size = H264MaxDpbFrames(*slice.sps);
  dpb_.Init(size.value_or(0), *slice.sps);
  if (size) sets_.activeSps = slice.sps;
  return size.has_value();
}

void H264Engine::InsertGapFrames(const SliceHeader& slice) {
  const H264Sps& sps = *slice.sps;
  const uint32_t frameNum = slice.picture.frameNum;
  std::optional<uint32_t>& previous = position_.prevRefFrameNum;
  // Equal numbers must stop here: with 16 frame numbers, (5 - 5 - 1) & 15 would give a gap of 15
  // frames.
  if (!sps.gapsAllowed || slice.picture.idr || sei_.recoveryFrameCount || !previous || frameNum == *previous) return;

  // Earlier frames of a long gap would only be pushed out by the later ones.
  const uint32_t mask = sps.maxFrameNum() - 1;
  // With 16 frame numbers, 14 followed by 2 gives (2 - 14 - 1) & 15 = 3 missing frames: 15, 0 and
  // 1. A buffer of two frames gets just 0 and 1. `previous` refers to position_.prevRefFrameNum
  // and moves along, so a repeated call finds no gap left.
  for (uint32_t left = std::min<uint32_t>((frameNum - *previous - 1) & mask, dpb_.size()); left > 0; --left) {
    previous = (frameNum - left) & mask;
    CodedPicture gap = {.frameId = H264Dpb::kPlaceholderId, .frameNum = *previous, .reference = true};
    // Order counts of type 0 need values from a slice header, which a gap does not have.
    if (sps.pocType != 0) gap.order = pocState_.H264ComputePoc(sps, {.reference = true, .frameNum = *previous}, false);
    dpb_.StorePicture(std::move(gap));
  }
}

bool H264Engine::IsSecondField(const PictureIdentity& picture) const {
  const std::optional<CodedPicture>& first = position_.firstField;
  // The XOR gives kFrame just when the two fields have opposite parity.
  return first && (first->structure ^ picture.structure) == kFrame && first->frameNum == picture.frameNum &&
         first->reference == picture.reference && !picture.idr;
}

// Beside the stored frames and the host's extra ones, one per thread may be in use. Pictures that only the workers
// hold are waited for, so that a refusal always leaves the host something to fetch or to release.
bool H264Engine::HasFreePictures() {
  // In other words, at most dpb_.size() + threads_ pictures and the host's extra ones may be in
  // use.
  const int required = PoolSize(threads_, 0) - dpb_.size() - threads_;
  // With 4 workers this checks, then waits for at most 4, 3, 2, 1 and 0 running jobs, checking
  // again after each wait. It gives up early once the host has queued output to fetch.
  for (int running = workers_.workers();; workers_.WaitUntilAtMost(running--)) {
    if (static_cast<int>(UpdatedPool().GetFramePoolCount()) >= required) return true;
    if (running < 0 || pool_.GetQueuedOutputCount() > 0) return false;
  }
}

void H264Engine::H264StartPicture(const SliceHeader& slice, const MediaTimestamp& timestamp) {
  const PictureIdentity& identity = slice.picture;
  const std::optional<CodedPicture>& first = position_.firstField;
  CodedPicture coded = {.picture = first ? first->picture : pool_.PopFree(),
                        .frameId = first ? first->frameId : dpb_.NextFrameId(),
                        .structure = identity.structure,
                        .frameNum = identity.frameNum,
                        .idr = identity.idr,
                        .reference = identity.reference,
                        .marking = slice.marking};
  if (!first) coded.picture->H264SetupPicture(slice.sps, identity.structure, sets_.engine);
  const DecodeQuality quality = QualityOf(*position_.decision, identity.reference);
  auto decoder = std::make_shared<PictureDecoder>(coded.picture, slice, quality);
  decoder->SetStandIn(StandInFor(*coded.picture, identity.structure));
  decoder->Hold(position_.latest);

  // Nothing fails from here on.
  coded.order = pocState_.H264ComputePoc(*slice.sps, identity, slice.marking.resets);
  // One skipped field marks the whole frame.
  coded.picture->skipped |= quality.skip;
  // Needs coded.order, set just above. NoteTiming in turn must see position_.firstField before it
  // is replaced below.
  NoteRecovery(coded, *slice.sps);
  NoteTiming(slice, timestamp, *coded.picture);

  // A picture whose marking resets the numbering counts as frame 0 for those after it, including
  // its own second field.
  const uint32_t laterFrameNum = slice.marking.resets ? 0 : identity.frameNum;
  if (identity.reference) position_.prevRefFrameNum = laterFrameNum;
  position_.skippedKey.reset();
  if (first || identity.structure == kFrame) {
    position_.firstField.reset();
  } else {
    position_.firstField = {coded.picture, coded.frameId, coded.structure, laterFrameNum};
    position_.firstField->reference = coded.reference;
  }
  current_ = {std::move(coded), H264PreviousSlice(slice), std::move(decoder)};
}

// A second field finds its first here. A frame does not take a lone field.
StandIn H264Engine::StandInFor(const H264Picture& picture, H264PictureStructure structure) const {
  const H264Picture* const latest = position_.latest.get();
  const auto sizeOf = [](const H264Sps& sps) {
    return std::tuple(sps.widthInMbs, sps.heightInMbs(), sps.chromaFormat);
  };
  // A picture of another size or chroma format cannot stand in for this one.
  if (!latest || sizeOf(*latest->sps) != sizeOf(*picture.sps)) return {};
  if (!position_.latestIsLoneField) return {.picture = latest};
  return structure == kFrame ? StandIn() : StandIn{.picture = latest, .field = latest->firstStructure};
}

void H264Engine::NoteRecovery(CodedPicture& coded, const H264Sps& sps) {
  const std::optional<uint32_t> frameCount = std::exchange(sei_.recoveryFrameCount, std::nullopt);
  // With 16 frame numbers, a count of 5 at frame 14 gives (14 + 5) % 16 = 3. Taking the count out
  // of sei_ ties it to this one picture.
  if (frameCount) position_.recoveryFrameNum = (coded.frameNum + *frameCount) % sps.maxFrameNum();
  if (coded.idr) position_.recoveryFrameNum = coded.frameNum;
  coded.recoveryFrame = coded.frameNum == position_.recoveryFrameNum;
  // Set once after each reset of position_; later recovery frames leave it alone.
  if (coded.recoveryFrame && position_.recoveryPoc == kNotRecovered) position_.recoveryPoc = coded.poc();
}

void H264Engine::NoteTiming(const SliceHeader& slice, const MediaTimestamp& timestamp, H264Picture& picture) {
  const SeiTiming sei = H264TakeSeiTiming(sei_, *slice.sps);
  PictureTiming timing = H264PictureDuration(slice.sps->vui, slice.picture.structure, sei, frameRate_);
  timing.timestamp = timestamp;
  if (position_.firstField) timing = CombineFieldTiming(picture.timing, timing);
  picture.timing = timing;
}

void H264Engine::H264FinishPicture() {
  if (!current_) return;
  // Keeps the calling thread from piling up pictures faster than the workers finish them.
  workers_.WaitUntilAtMost(workers_.workers());
  // The job shares ownership of the decoder, which must outlive current_.
  workers_.Submit([decoder = current_->decoder](int /*worker*/) { decoder->Finish(); });
  const CodedPicture& coded = current_->coded;
  if (!coded.picture->skipped) {
    position_.latest = coded.picture;
    // True after a first field, and false again once its partner is finished.
    position_.latestIsLoneField = coded.structure != kFrame && coded.structure == coded.picture->firstStructure;
  }
  dpb_.StorePicture(std::move(current_->coded));
  current_.reset();
}

}  // namespace quobrin::h264
