/*
 * Takes packets through parsing, checks and a free picture to a decoding job, which runs within
 * the call or on a worker. The decoder keeps the two latest reference pictures: P pictures predict
 * from the newest, B pictures from both, and each new reference pushes the older one out. Pictures
 * are chained for output in display order and the chain is drained when a job ends. When no
 * picture is free, the packet is refused without changing the references or the tracked sizes, so
 * that the host can bring it again.
 */
#include "rv89/decoder.h"

#include <algorithm>
#include <new>
#include <utility>

namespace quobrin::rv89 {
namespace {

// This is 2 MiB, and a packet of exactly this size is already refused.
constexpr size_t kPacketSizeLimit = 2 << 20;

// Up to two extra pictures change nothing, and four give a pool of seven. The lower bound also
// catches a sum that turns negative as a signed number.
int PoolSize(const OpenRecord& record) {
  // Two references and the picture in work.
  return std::max(static_cast<int32_t>(record.extraPictures + 3), 5);
}

// Zero means that pictures are decoded within the call. The thread count is capped before its
// conversion to int, so a huge value cannot turn negative. 16 threads on 4 processors give 4
// workers.
int WorkerCount(const Rv89OpenRecord& record, const Rv89Profile& profile) {
  constexpr uint32_t kMaxWorkers = 8;
  if (record.threads <= 1 || profile.framing == Framing::kStartCodes) return 0;
  return std::min(static_cast<int>(std::min(record.threads, kMaxWorkers)), ProcessorCount());
}

// Stands in for a picture that the encoder dropped.
bool IsEmptyPacket(ByteSpan packet) {
  return packet.size() == 8 && std::ranges::all_of(packet, [](uint8_t byte) { return byte == 0; });
}

FrameClass FrameClassOf(PictureType type) {
  return type == PictureType::kI   ? kFrameClassKey
         : type == PictureType::kP ? kFrameClassReference
                                   : kFrameClassNonReference;
}

}  // namespace

// Members are initialised in the order of their declaration, so workerCount_ must be declared
// before workers_, which reads it.
Rv89Decoder::Rv89Decoder(const Rv89OpenRecord& record, const Rv89Profile& profile)
    : profile_(profile),
      decider_(record.common),
      pool_(record.common, PoolSize(record.common)),
      chain_(pool_),
      sizes_(profile.openSize()),
      workerCount_(WorkerCount(record, profile)),
      workers_(workerCount_) {
  if (workers_.ranOutOfMemory()) throw std::bad_alloc();
}

Rv89Status Rv89Decoder::DecodePacket(const RealVideoDecodeInput& input, ByteSpan packet, uint32_t& dropped) {
  Rv89Status status = Rv89Status::kOk;
  if (IsEmptyPacket(packet)) {
    ++dropped;
  } else if (!packet.empty()) {
    try {
      status = ParseAndDecode(input, packet);
    } catch (const std::bad_alloc&) {
      status = Rv89Status::kOutOfMemory;
    }
  }
  // An end-of-stream flag is not acted on yet, because the same packet will come again with it.
  if (status == Rv89Status::kNoFreePicture) return status;

  // Reached even if the packet was empty or failed to decode, so the last reference still gets
  // out.
  if ((input.common.flags & kInputEndOfStream) || (input.packetFlags & kPacketEndOfStream)) EndStream();
  WaitUntilHostCanGoOn();
  return status;
}

Rv89Status Rv89Decoder::ParseAndDecode(const RealVideoDecodeInput& input, ByteSpan packet) {
  CodedPicture coded;
  std::span<RealVideoSegment> segments;
  Rv89Status status;
  if (profile_.framing == Framing::kPackets) {
    if (!input.segments) return Rv89Status::kNullArgument;
    // lastSegment is an index, so the count is one more. Checking it first keeps the addition from
    // overflowing.
    if (input.lastSegment >= kMaxSegments) return Rv89Status::kFailed;
    segments = {input.segments, input.lastSegment + 1};
    status = ParseSegments(packet, segments, profile_, sizes_, coded);
  } else {
    status = ParseStartCodes(packet, profile_, coded);
  }

  if (status == Rv89Status::kOk) {
    status = DecodePicture(input, packet, coded);
    // The host will bring the packet again, and it must then be read in the same way.
    if (status == Rv89Status::kNoFreePicture) return status;
    // Skipped pictures also count as kOk, so their headers advance the sizes too.
    if (status == Rv89Status::kOk) sizes_.Advance(coded.header);
  }
  // Runs after failures as well. Only the early return above leaves the host's segments as they
  // were.
  InvalidateSegments(packet, segments, profile_);
  return status;
}

Rv89Status Rv89Decoder::DecodePicture(const RealVideoDecodeInput& input, ByteSpan packet, CodedPicture& coded) {
  const PictureType type = coded.header.type;
  const bool noOutput = input.packetFlags & kPacketNoOutput;
  if (type != PictureType::kI && !newest_) return Rv89Status::kOk;
  // The host is asked first, even about a B picture that will not be shown, because its answer can
  // also change the speed level or drop the references.
  if (!AskFrameDecision(type, input.common.timestamp.time) || (type == PictureType::kB && noOutput)) {
    return Rv89Status::kOk;
  }
  if (const Rv89Status status = CheckPicture(coded); status != Rv89Status::kOk) return status;
  // Must follow CheckPicture, which has made sure that a B picture has an older reference to look
  // at.
  if (DropFailedReferences(type)) return Rv89Status::kFailed;
  if (packet.size() >= kPacketSizeLimit) {
    DropReferences();
    return Rv89Status::kFailed;
  }

  // A running job may still free a picture, so wait before the pool is asked.
  WaitUntilHostCanGoOn();
  const PictureRef picture = pool_.PopFree();
  if (!picture) return Rv89Status::kNoFreePicture;
  picture->header = coded.header;
  picture->finishedLines.Reset();
  picture->chainedForOutput = false;
  // Must come before StartJob, which replaces the references that the times are counted from.
  SetPictureTimes(*picture, input.common.timestamp);

  // A reference is shown when the next one is decoded, after the B pictures between the two before it.
  if (!noOutput) chain_.Append(type == PictureType::kB || !newest_ ? picture : newest_.picture(), picture);
  return StartJob(picture, packet, std::move(coded.slices));
}

// False if the picture is to be skipped.
bool Rv89Decoder::AskFrameDecision(PictureType type, uint64_t time) {
  constexpr uint32_t kMaxLevel = 9;
  const FrameDecision decision = decider_.Ask(FrameClassOf(type), {.present = 1, .timeScale = 1000, .time = time});
  if (!decision.skip) {
    // Level 0 stays 0, 1 to 3 become 1, 4 to 6 become 2, and 7 to 9 become 3. A higher level
    // leaves the speed as it was.
    if (decision.level <= kMaxLevel) speedLevel_ = static_cast<SpeedLevel>((decision.level + 2) / 3);
  } else if (type != PictureType::kB) {
    // A host that skips a reference runs late, so the oldest waiting picture goes too.
    DropReferences();
    pool_.PopQueued();
  }
  return !decision.skip;
}

Rv89Status Rv89Decoder::CheckPicture(const CodedPicture& coded) const {
  const PictureHeader& header = coded.header;
  if (!header.size.IsSupported()) return Rv89Status::kBadPictureSize;
  if (coded.slices.empty()) return Rv89Status::kFailed;
  if (header.type != PictureType::kB) return Rv89Status::kOk;

  // A newest reference that is already chained for output, as at the end of a stream, is too late
  // for a B picture that belongs before it.
  if (!older_ || newest_->chainedForOutput || header.size != older_.size() || header.size != newest_.size()) {
    return Rv89Status::kFailed;
  }
  // A B picture must lie strictly between its references: with 100 ticks between them, it may be 1
  // to 99 ticks after the older one.
  const int elapsed = profile_.TicksBetween(older_->header.timestamp, header.timestamp);
  const int interval = profile_.TicksBetween(older_->header.timestamp, newest_->header.timestamp);
  return elapsed > 0 && elapsed < interval ? Rv89Status::kOk : Rv89Status::kFailed;
}

// True if the picture needs a reference that is known to have failed. Where that shows only later, its job fails.
bool Rv89Decoder::DropFailedReferences(PictureType type) {
  if (type != PictureType::kI && newest_->HasFailed()) {
    DropReferences();
    return true;
  }
  // Only the older reference goes, so a following P picture can still predict from the newest.
  if (type == PictureType::kB && older_->HasFailed()) {
    older_ = {};
    return true;
  }
  return false;
}

void Rv89Decoder::SetPictureTimes(Rv89Picture& picture, const MediaTimestamp& packetTime) {
  constexpr double kStartCodeTicksPerSecond = 29.97;
  const bool isB = picture.header.type == PictureType::kB;
  // A B picture follows the older reference in display order, while other pictures follow the
  // newest.
  const Reference& earlier = isB ? older_ : newest_;
  const int ticks = earlier ? profile_.TicksBetween(earlier->header.timestamp, picture.header.timestamp) : 0;
  if (!earlier) startTime_ = packetTime.time;
  picture.ticksSinceStart = earlier ? earlier->ticksSinceStart + ticks : 0;

  picture.timestamp = packetTime;
  if (profile_.framing == Framing::kStartCodes) {
    // The time comes from the tick count, not from the packet: 30 ticks after the start give 1001
    // ms.
    picture.timestamp.present = 1;
    picture.timestamp.time =
        startTime_ + static_cast<uint64_t>(picture.ticksSinceStart * 1000.0 / kStartCodeTicksPerSecond);
  } else if (isB) {
    picture.timestamp.present = 1;
    picture.timestamp.time = earlier->timestamp.time + ticks;  // A tick is a millisecond.
  }
}

Rv89Status Rv89Decoder::StartJob(const PictureRef& picture, ByteSpan packet, std::vector<Slice> slices) {
  const PictureHeader& header = picture->header;
  try {
    picture->Allocate();
    PictureJob job = {.profile = profile_, .speedLevel = speedLevel_, .picture = picture, .slices = std::move(slices)};
    if (header.type == PictureType::kB) {
      job.forward = older_;
      job.backward = newest_;
    } else if (header.type == PictureType::kP) {
      // The resampled picture takes the place of newest_ and later becomes older_, so B pictures
      // that follow find both references in the new size.
      if (newest_.size() != header.size) newest_.ResampleTo(header.size);
      job.forward = newest_;
    } else if (newest_ && newest_.size() == header.size) {
      job.forward = newest_;
    }
    Submit(std::move(job), packet);
  } catch (const std::bad_alloc&) {
    // The flag is set before the lines are published, so that whoever waits for them wakes to a
    // picture already marked as failed.
    picture->failed = true;
    picture->finishedLines.Publish(Progress::kComplete);
    chain_.Drain();
    if (header.type != PictureType::kB) DropReferences();
    return Rv89Status::kOutOfMemory;
  }
  // Done after Submit, since the job needs the references as they were before this picture.
  if (header.type != PictureType::kB) older_ = std::exchange(newest_, Reference(picture));
  return Rv89Status::kOk;
}

void Rv89Decoder::Submit(PictureJob job, ByteSpan packet) {
  // Up to QCIF, waking a worker takes longer than the picture does.
  constexpr int kMostMbsWithinCall = 99;
  if (workerCount_ == 0 || job.header().size.MbCount() <= kMostMbsWithinCall) {
    DecodePictureJob(job, packet);
    chain_.Drain();
    return;
  }
  // Leaves at most one job for each worker, counting the one about to be added.
  workers_.WaitUntilAtMost(workerCount_ - 1);
  // The job outlives this call, so it owns a copy of the packet and its own hold on the pictures.
  workers_.Submit([this, job = std::move(job), copy = std::vector(packet.begin(), packet.end())](int /*worker*/) {
    DecodePictureJob(job, copy);
    chain_.Drain();
  });
}

// A host that has neither a picture to fetch nor room for a packet could only spin.
void Rv89Decoder::WaitUntilHostCanGoOn() {
  // Waits for one more job to end on each turn and stops as soon as the host has something to do.
  // Without workers the loop does not run.
  for (int jobs = workerCount_ - 1; jobs >= 0; --jobs) {
    if (pool_.GetFramePoolCount() > 0 || pool_.GetQueuedOutputCount() > 0) return;
    workers_.WaitUntilAtMost(jobs);
  }
}

// The newest reference stays, in case the stream goes on.
void Rv89Decoder::EndStream() {
  // The jobs must be done before the last reference is chained and the chain drained, so that it
  // comes out after them.
  workers_.WaitUntilIdle();
  older_ = {};
  if (newest_) chain_.Append(newest_.picture(), newest_.picture());
  chain_.Drain();
}

void Rv89Decoder::DropReferences() {
  workers_.WaitUntilIdle();
  older_ = newest_ = {};
}

void Rv89Decoder::Flush() {
  speedLevel_ = SpeedLevel::kExact;
  // This also waits for the workers, whose jobs drain the chain; otherwise one could still put out
  // a picture after the queue is flushed.
  DropReferences();
  pool_.FlushOutput();
}

}  // namespace quobrin::rv89
