// The deblocking filter's decisions: which edges, how strongly, and with which thresholds (clause 8.7).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "h264/dsp/loop_filter.h"
#include "h264/slice/slice.h"

namespace quobrin::h264 {

class H264Deblocker {
 public:
  H264Deblocker(const PictureLayout& layout, uint32_t firstSliceNumber);

  // `index` counts the picture's slices.
  void SetSlice(size_t index, const DeblockingControl& control);

  // Bands go in order. Macroblocks that were not decoded, and their edges, are left as they are.
  void FilterBand(int band);

 private:
  using ComponentQps = std::array<uint8_t, kComponentCount>;

  void EnterSlice(uint32_t number);
  // Null if the edge to it is not filtered.
  const H264MbInfo* IfFiltered(const H264MbInfo* other) const;

  // The motion bits of LoopFilterKernels::MotionEdges. Where there is no neighbour `mb` stands in.
  uint32_t MotionEdges(const MotionField& field, const H264MbInfo& mb, const H264MbInfo* left,
                       const H264MbInfo* top) const;
  // `above` is the macroblock above, which may lie in another slice.
  void FilterMb(const H264MbInfo& mb, const H264MbInfo* above, const MbSamples& samples, const MotionField& motion);
  void FilterMbOfPair(const H264MbInfo& mb, MbPosition at);
  // The edge to `outer`, unless that is null, and the inner edges that run the same way.
  template <EdgeDirection kDirection>
  void FilterEdges(const H264MbInfo& mb, const H264MbInfo* outer, const MbSamples& samples, unsigned moved) const;
  template <EdgeDirection kDirection>
  void FilterOuterEdge(const H264MbInfo& mb, const H264MbInfo& outer, const MbSamples& samples,
                       EdgeStrengths strengths) const;
  template <EdgeDirection kDirection>
  void FilterLumaEdge(const MbSamples& samples, int edge, int qp, EdgeStrengths strengths) const;
  template <EdgeDirection kDirection>
  void FilterChromaEdge(const MbSamples& samples, int edge, const ComponentQps& qps, EdgeStrengths strengths) const;
  void FilterMixedLeftEdge(const H264MbInfo& mb, const H264MbInfo* leftPair, bool bottom,
                           const MbSamples& samples) const;

  const PictureLayout& layout_;
  const LoopFilterKernels& kernels_ = BestKernels<LoopFilterKernels>();
  uint32_t firstSliceNumber_;
  std::vector<DeblockingControl> slices_;

  // Of the slice being filtered.
  uint32_t sliceNumber_ = 0;
  DeblockingControl control_;
  std::array<EdgeThresholds, kMaxQp + 1> thresholds_;  // By QP.
  int quietQp_;
};

}  // namespace quobrin::h264
