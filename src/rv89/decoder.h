// One picture's life: the host's decision, the references, the times, the job, and its turn to be shown.
#pragma once

#include <cstdint>

#include "common/host_callbacks.h"
#include "common/platform.h"
#include "rv89/output_chain.h"
#include "rv89/packet.h"
#include "rv89/picture.h"
#include "rv89/picture_job.h"

namespace quobrin::rv89 {

class Rv89Decoder {
 public:
  Rv89Decoder(const Rv89OpenRecord& record, const Rv89Profile& profile);

  // False if the system did not grant all the threads.
  bool HasWorkers() const { return workers_.workers() == workerCount_; }

  // After kNoFreePicture the same call can be made again. The packet is not needed after the call.
  Rv89Status DecodePacket(const RealVideoDecodeInput& input, ByteSpan packet, uint32_t& dropped);

  // Decoding resumes at the next I picture.
  void DropReferences();
  // Also drops the pictures that the host has not fetched.
  void Flush();

  const Rv89Profile& profile() const { return profile_; }
  PicturePool& pool() { return pool_; }
  bool HasReferences() const { return static_cast<bool>(newest_); }

 private:
  Rv89Status ParseAndDecode(const RealVideoDecodeInput& input, ByteSpan packet);
  Rv89Status DecodePicture(const RealVideoDecodeInput& input, ByteSpan packet, CodedPicture& coded);
  bool AskFrameDecision(PictureType type, uint64_t time);
  Rv89Status CheckPicture(const CodedPicture& coded) const;
  bool DropFailedReferences(PictureType type);
  void SetPictureTimes(Rv89Picture& picture, const MediaTimestamp& packetTime);
  Rv89Status StartJob(const PictureRef& picture, ByteSpan packet, std::vector<Slice> slices);
  void Submit(PictureJob job, ByteSpan packet);
  void WaitUntilHostCanGoOn();
  void EndStream();

  const Rv89Profile profile_;
  const FrameDecider decider_;
  PicturePool pool_;
  OutputChain chain_;

  // P pictures predict from the newest reference, B pictures from both.
  Reference older_;
  Reference newest_;
  SizeHistory sizes_;
  SpeedLevel speedLevel_ = SpeedLevel::kExact;
  uint64_t startTime_ = 0;  // Of the packet at which decoding last started.

  const int workerCount_;  // 0 where all pictures are decoded within the call.
  WorkerPool workers_;     // Last, so that its jobs end before anything that they use goes.
};

}  // namespace quobrin::rv89
