// The decoded picture buffer: reference marking (clause 8.2.5) and output order (clause C.4).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "h264/frame_store.h"
#include "h264/output_queue.h"

namespace quobrin::h264 {

// How many frames the sequence needs stored. None if that is unknown, too many, or too few for its references.
std::optional<int> H264MaxDpbFrames(const H264Sps& sps);

// It looks at no samples, so a picture may enter while a worker still decodes it. Nothing but the constructor
// allocates.
class H264Dpb {
 public:
  // What no stored frame is called.
  static constexpr int kPlaceholderId = 31;

  explicit H264Dpb(OutputQueue& output);

  // Drops what is stored, without output.
  void Init(int size, const H264Sps& sps);

  int size() const { return size_; }
  std::span<const H264FrameStore> stores() const { return stores_; }

  int NextFrameId();

  void StorePicture(CodedPicture coded);

  // Outputs all that waits, and forgets the references.
  void Flush();

  // After a start at a recovery point, stored frames are not shown before the recovery frame.
  void HoldBackOutput(bool hold) { holdBack_ = hold; }

 private:
  // The marking functions return the picture's long-term index, if it gets one.
  std::optional<uint32_t> HandleIdr(const CodedPicture& coded);
  std::optional<uint32_t> ApplyMarking(CodedPicture& coded);
  void ApplyCommand(const H264MmcoCommand& command, const CodedPicture& coded);
  void UnmarkLongTermIndex(uint32_t index, int keptFrameId);
  void SlideWindow();

  H264FrameStore* FirstFieldOf(const CodedPicture& coded);
  // False if the picture's own turn comes before a store is free.
  bool MakeRoom(const CodedPicture& coded);
  // The store with the smallest order count that has not been output, or null.
  H264FrameStore* NextToOutput();
  void OutputFrameStore(H264FrameStore& store);
  void OutputDirect(H264FrameStore store);
  void RemoveUnusedFrameStores();

  OutputQueue& output_;
  std::vector<H264FrameStore> stores_;  // In the order of arrival.
  H264FrameStore directField_;          // A first field that is output without being stored.
  int size_ = 0;
  int maxRefFrames_ = 0;
  uint32_t maxFrameNum_ = 0;
  int lastFrameId_ = 0;
  bool holdBack_ = false;
};

}  // namespace quobrin::h264
