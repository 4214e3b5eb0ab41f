/*
 * Rescales the three planes of a picture into another, one plane at a time. An exact doubling or
 * halving without warp or fill takes a fixed filter; anything else goes through a grid that maps
 * each destination sample to a source position, where four neighbours are blended. What the
 * destination planes hold beyond the picture is padded afterwards, since the padding may repeat
 * samples just written.
 */
#include "common/dsp/resample.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>

#include "common/arithmetic.h"

namespace quobrin {
namespace {

// None where the nearest sample of the picture is repeated.
using FillValue = std::optional<uint8_t>;

FillValue FillValueOf(const RprFill& fill, Component component) {
  switch (fill.mode) {
    case RprFillMode::kColor:
      return fill.color[component];
    case RprFillMode::kBlack:
      return component == kY ? 16 : 128;
    case RprFillMode::kGrey:
      return 128;
    default:
      return std::nullopt;
  }
}

// The second nearest source position to position `at` of a doubled axis.
int FarNeighbour(int at, int sourceSize) { return std::clamp(at / 2 + (at % 2 == 0 ? -1 : 1), 0, sourceSize - 1); }

void ResampleUpscale2x(const Plane& src, const Plane& dst, int roundingControl) {
  for (int y = 0; y < dst.height; ++y) {
    // The limit matters for odd sizes: a luma width of 5 has 2 chroma columns, but its double of
    // 10 has 5, and column 4 would read source column 2.
    const uint8_t* nearRow = src.Row(std::min(y / 2, src.height - 1));
    const uint8_t* farRow = src.Row(FarNeighbour(y, src.height));
    for (int x = 0; x < dst.width; ++x) {
      const int nearX = std::min(x / 2, src.width - 1);
      const int farX = FarNeighbour(x, src.width);
      // Each output lies a quarter of a sample from its nearest source sample, so the weights per
      // axis are 3/4 and 1/4. A sum of 8 gives 1 with a rounding control of 1, and 0 without.
      const int sum = 9 * nearRow[nearX] + 3 * nearRow[farX] + 3 * farRow[nearX] + farRow[farX];
      *dst.At(x, y) = static_cast<uint8_t>((sum + 7 + roundingControl) >> 4);
    }
  }
}

void ResampleDownscale2x(const Plane& src, const Plane& dst, int roundingControl) {
  for (int y = 0; y < dst.height; ++y) {
    // Stays inside the source because the destination's size is half of it, rounded down. An odd
    // last row or column goes unused.
    const uint8_t* upper = src.Row(2 * y);
    const uint8_t* lower = src.Row(2 * y + 1);
    for (int x = 0; x < dst.width; ++x) {
      const int sum = upper[2 * x] + upper[2 * x + 1] + lower[2 * x] + lower[2 * x + 1];
      *dst.At(x, y) = static_cast<uint8_t>((sum + 1 + roundingControl) >> 2);
    }
  }
}

// Where the destination's samples lie in the source, in sixteenths of a sample. The warp is extrapolated to a virtual
// picture whose sides are powers of two, so that a position takes shifts in place of divisions.
class SamplingGrid {
 public:
  SamplingGrid(const RprPicture& source, const RprPicture& destination, const RprWarp& warp, Component component)
      : log2Width_(std::bit_width(static_cast<unsigned>(source.width - 1))) {
    // The exponent of the smallest power of two that is not below the size: 176 gives 8, for 256.
    const int log2Height = std::bit_width(static_cast<unsigned>(source.height - 1));
    const int lumaShift = component == kY ? 1 : 0;
    const int64_t virtualWidth = int64_t{1} << log2Width_;

    // Displacements are in 32nds of a luma sample, so the warp counts in half samples. They are 64
    // bits wide because 16 times a 32-bit warp may not fit in 32.
    const int64_t left = int64_t{16} * warp.p0;
    const int64_t right = 16 * (int64_t{warp.p1} + 2 * (source.width - destination.width));
    const int64_t virtualRight = Extrapolate(left, right, destination.width, log2Width_);
    // The term 2 * virtualWidth is half the divisor in X, for rounding. The difference of the
    // edges is half of what one step adds to the displacement, which puts positions at sample
    // centres.
    firstX_ = (left << (log2Width_ + lumaShift)) + 2 * virtualWidth - left + virtualRight;
    stepX_ = 2 * (32 * virtualWidth - left + virtualRight);

    const int64_t top = int64_t{16} * warp.p2;
    const int64_t bottom = 16 * (int64_t{warp.p3} + 2 * (source.height - destination.height));
    const int64_t virtualBottom = Extrapolate(top, bottom, destination.height, log2Height);
    shiftY_ = log2Height + lumaShift;
    scaleY_ = log2Width_ + lumaShift;
    firstY_ = (top << shiftY_) - top + virtualBottom;
    stepY_ = 2 * (virtualBottom - top);
  }

  // For luma widths of 4 to 8 without warp, log2Width_ is 2, firstX_ -56 and stepX_ 128, so
  // columns 0, 1 and 2 lie at -4, 4 and 12 sixteenths.
  int64_t X(int column) const { return (firstX_ + stepX_ * column) >> (log2Width_ + 2); }

  int64_t Y(int row) const {
    // Rounds twice, unlike X: down to a whole 32nd of a luma sample here, then to the nearest
    // sixteenth of the plane's own samples below. The width cancels out, leaving (d + 1) >> 1 for
    // luma and (d + 2) >> 2 for chroma.
    const int64_t displacement = (firstY_ + stepY_ * row) >> shiftY_ << scaleY_;
    return ((displacement + (int64_t{2} << log2Width_)) >> (log2Width_ + 2)) + 16 * row;
  }

 private:
  // The displacement at 2^log2Size of one that runs from `first` to `last` over `size` samples.
  static int64_t Extrapolate(int64_t first, int64_t last, int size, int log2Size) {
    return DivideRoundingToNearest<int64_t>(first * size + ((last - first) << log2Size), size);
  }

  int log2Width_;
  int64_t firstX_;
  int64_t stepX_;
  int shiftY_;
  int scaleY_;
  int64_t firstY_;
  int64_t stepY_;
};

void ResampleScale(const Plane& src, const Plane& dst, const SamplingGrid& grid, FillValue fill, int roundingControl) {
  const auto sample = [&](int64_t x, int64_t y) -> int {
    const int64_t insideX = std::clamp<int64_t>(x, 0, src.width - 1);
    const int64_t insideY = std::clamp<int64_t>(y, 0, src.height - 1);
    // Tested for each neighbour, so samples at the border blend picture and fill.
    if (fill && (insideX != x || insideY != y)) return *fill;
    return *src.At(static_cast<int>(insideX), static_cast<int>(insideY));
  };

  for (int row = 0; row < dst.height; ++row) {
    // The shift rounds down and the mask stays positive, also left of or above the picture: -4
    // becomes sample -1 with fraction 12.
    const int64_t y = grid.Y(row) >> 4;
    const int fractionY = static_cast<int>(grid.Y(row) & 15);
    for (int column = 0; column < dst.width; ++column) {
      const int64_t x = grid.X(column) >> 4;
      const int fractionX = static_cast<int>(grid.X(column) & 15);
      const int upper = sample(x, y) * (16 - fractionX) + sample(x + 1, y) * fractionX;
      const int lower = sample(x, y + 1) * (16 - fractionX) + sample(x + 1, y + 1) * fractionX;
      *dst.At(column, row) =
          static_cast<uint8_t>((upper * (16 - fractionY) + lower * fractionY + 127 + roundingControl) >> 8);
    }
  }
}

// Fills the part of `plane` that lies right of and below `picture`.
void Pad(const Plane& plane, const Plane& picture, FillValue fill) {
  for (int y = 0; y < picture.height; ++y) {
    uint8_t* const end = plane.At(picture.width, y);
    // Reads end[-1] even when there is a fill value, so the picture needs at least one column.
    std::memset(end, fill.value_or(end[-1]), plane.width - picture.width);
  }
  for (int y = picture.height; y < plane.height; ++y) {
    if (fill) {
      std::memset(plane.Row(y), *fill, plane.width);
    } else {
      // Copies the right padding too, so the loop above has to run first.
      std::memcpy(plane.Row(y), plane.Row(y - 1), plane.width);
    }
  }
}

}  // namespace

void Resample(const RprPicture& source, const RprPicture& destination, const RprWarp& warp, const RprFill& fill,
              int roundingControl) {
  // The fixed filters know neither warp nor fill, and repeat edge samples.
  const bool plain = warp == RprWarp() && fill.mode == RprFillMode::kClip;
  const bool doubling = plain && destination.width == 2 * source.width && destination.height == 2 * source.height;
  const bool halving = plain && destination.width == source.width / 2 && destination.height == source.height / 2;
  const Planes from = Cropped420(source.planes, source.width, source.height);
  const Planes to = Cropped420(destination.planes, destination.width, destination.height);

  for (const Component component : {kY, kCb, kCr}) {
    const FillValue fillValue = FillValueOf(fill, component);
    if (doubling) {
      ResampleUpscale2x(from[component], to[component], roundingControl);
    } else if (halving) {
      ResampleDownscale2x(from[component], to[component], roundingControl);
    } else {
      // Takes luma sizes for chroma too; the component adjusts the scale.
      const SamplingGrid grid(source, destination, warp, component);
      ResampleScale(from[component], to[component], grid, fillValue, roundingControl);
    }
    Pad(destination.planes[component], to[component], fillValue);
  }
}

}  // namespace quobrin
