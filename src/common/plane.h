// Sample planes, their replicated borders, and access to blocks that reach beyond those.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "common/memory.h"

namespace quobrin {

// A view of 8-bit samples, surrounded by `margin` further ones on every side.
struct Plane {
  uint8_t* Row(int y) const { return data + y * stride; }
  uint8_t* At(int x, int y) const { return Row(y) + x; }

  // The top left part, as a host is shown it.
  Plane Cropped(int visibleWidth, int visibleHeight) const { return {data, stride, visibleWidth, visibleHeight}; }

  // Whether a block lies within the samples and their margin.
  bool Covers(int x, int y, int blockWidth, int blockHeight) const {
    return x >= -margin && y >= -margin && x <= width + margin - blockWidth && y <= height + margin - blockHeight;
  }

  uint8_t* data = nullptr;
  ptrdiff_t stride = 0;
  int width = 0;
  int height = 0;
  int margin = 0;
};

enum Component { kY, kCb, kCr, kComponentCount };

// Halfway between black and white, in every component: what stands in for samples that nothing gives.
inline constexpr uint8_t kMidGrey = 128;
using Planes = std::array<Plane, kComponentCount>;

// The visible part of a 4:2:0 picture. Odd chroma sizes are rounded down, as hosts expect.
inline Planes Cropped420(const Planes& planes, int width, int height) {
  return {planes[kY].Cropped(width, height), planes[kCb].Cropped(width / 2, height / 2),
          planes[kCr].Cropped(width / 2, height / 2)};
}

struct PlaneSize {
  bool operator==(const PlaneSize&) const = default;

  int width = 0;
  int height = 0;
  int margin = 0;
};

// Owns the three planes of a picture. Each row begins at a multiple of 16 bytes, both chroma planes have one stride,
// and kernels may read up to kOverread bytes before and after any row of a plane or its margin.
class PlaneBuffer {
 public:
  static constexpr int kOverread = 64;

  // Keeps the samples if the sizes are the same as before, and otherwise starts from zeros.
  void Allocate(PlaneSize luma, PlaneSize chroma);
  void Allocate420(PlaneSize luma) { Allocate(luma, {(luma.width + 1) / 2, (luma.height + 1) / 2, luma.margin / 2}); }

  // Gives all three planes one stride, with Cb and Cr side by side. A buffer uses either this or the above.
  void Allocate420WithOneStride(PlaneSize luma);

  const Planes& planes() const { return planes_; }
  const Plane& operator[](int component) const { return planes_[component]; }

 private:
  AlignedBuffer<uint8_t> block_;
  std::array<PlaneSize, 2> sizes_;
  Planes planes_;
};

// Fills the margin beside the rows from `beginRow` up to `endRow`, and above or below if they include the first or the
// last row. Called a row of macroblocks behind decoding, it finds the samples in the cache.
void ExtendBorders(const Plane& plane, int beginRow, int endRow);
inline void ExtendBorders(const Plane& plane) { ExtendBorders(plane, 0, plane.height); }

// Copies the block at (x, y), which may lie anywhere, as if the plane's edges repeated without limit. Reads no margin.
void EmulateEdge(uint8_t* dst, ptrdiff_t dstStride, const Plane& plane, int x, int y, int width, int height);

// Both have the size of `dst`.
void CopyPlane(const Plane& dst, const uint8_t* src, ptrdiff_t srcStride);
void FillPlane(const Plane& dst, uint8_t value);

struct SourceBlock {
  const uint8_t* data;
  ptrdiff_t stride;
};

// Scratch memory for the rare reference block that leaves a plane's margin.
class EdgeBuffer {
 public:
  static constexpr int kMaxSize = 32;

  // Where to read a block of up to kMaxSize squared, filter taps included. Valid until the next call.
  SourceBlock Fetch(const Plane& plane, int x, int y, int width, int height) {
    if (plane.Covers(x, y, width, height)) [[likely]]
      return {plane.At(x, y), plane.stride};
    uint8_t* const block = samples_ + PlaneBuffer::kOverread;
    EmulateEdge(block, kMaxSize, plane, x, y, width, height);
    return {block, kMaxSize};
  }

 private:
  alignas(32) uint8_t samples_[kMaxSize * kMaxSize + 2 * PlaneBuffer::kOverread] = {};
};

}  // namespace quobrin
