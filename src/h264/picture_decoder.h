// The samples of one frame or field: its slices, concealment, deblocking and margins.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "h264/deblock.h"
#include "h264/slice/slice_decoder.h"

namespace quobrin::h264 {

// Collects a picture's slices on the calling thread. The two decoding functions may run on a worker, and cannot fail.
//
// Each band is filtered once the one below it is reconstructed: the samples are still in the cache, intra prediction
// has had them unfiltered, and the order of the slices makes no difference.
class PictureDecoder final : SliceTarget {
 public:
  PictureDecoder(PictureRef picture, const SliceHeader& firstSlice, DecodeQuality decodeQuality);

  // False if the picture is skipped, or the slice cannot be one of its own.
  bool Accepts(const SliceHeader& slice) const;

  // Keeps a picture that the slices refer to from being reused.
  void Hold(const PictureRef& reference);

  // Lost macroblocks are copied from it. Null is the placeholder; any other must be held.
  void SetConcealmentRef(const H264Picture* reference, H264PictureStructure structure);
  bool hasConcealmentRef() const { return concealmentRef_.has_value(); }

  // What lost macroblocks are copied from when there is no concealment reference. Its picture must be held.
  void SetStandIn(const StandIn& standIn) { standIn_ = standIn; }
  const StandIn& standIn() const { return standIn_; }

  // Empty partitions are not sent, so a partitioned slice waits for its others until ClosePartitions or Finish.
  void AddSlice(Slice slice);
  void AddPartition(const NalUnit& nal);
  void ClosePartitions() { awaitsPartitions_ = false; }

  size_t bufferedBytes() const { return bufferedBytes_; }
  void DecodeBufferedSlices();

  // Decodes what is left, and completes the picture whatever is missing.
  void Finish();

 private:
  void OnUnitsDecoded(int band, int count) override;
  void H264ConcealMissingMbs();
  void ConcealMb(MbPosition at, const Planes& source) const;
  void FinishBand(int band);
  void PublishRows(int frameRows);

  PictureRef picture_;
  bool reference_;
  std::vector<PictureRef> held_;
  std::optional<ListedPicture> concealmentRef_;
  StandIn standIn_;
  std::vector<Slice> buffered_;
  size_t bufferedBytes_ = 0;
  bool awaitsPartitions_ = false;
  H264Deblocker deblocker_;
  uint32_t decodedSlices_ = 0;
  std::vector<int> missingUnits_;  // By band.
  int finishedBands_ = 0;
};

}  // namespace quobrin::h264
