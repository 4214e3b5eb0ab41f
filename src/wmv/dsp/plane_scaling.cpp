#include "wmv/dsp/plane_scaling.h"

#include <cstring>

#include "common/arithmetic.h"

namespace quobrin::wmv {
namespace {

constexpr int kRowRounding = 15;
constexpr int kColumnRounding = 16;

// Of the two samples that replace `centre`, the one on the side of `toward`. The other two lie on the other side.
constexpr uint8_t Upsample(int toward, int centre, int away, int further, int rounding) {
  return ClipPixel((6 * toward + 28 * centre - 3 * away + further + rounding) >> 5);
}

constexpr int Mirror(int index, int count) { return index < 0 ? -1 - index : std::min(index, 2 * count - 1 - index); }

}  // namespace

SampleMap IntensityMap(Component component, int lumScale, int lumShift) {
  const int shift = SignExtend(lumShift, 6);
  const int scale = lumScale == 0 ? -64 : lumScale + 32;
  if (component != kY) return {scale, 128 * (64 - scale) + 32};
  return {scale, (lumScale == 0 ? 255 * 64 - 128 * shift : 64 * shift) + 32};
}

void MapPlane(const Plane& dst, const Plane& src, SampleMap map) {
  const int margin = dst.margin;
  const int width = dst.width + 2 * margin;
  for (int y = -margin; y < dst.height + margin; ++y) {
    const uint8_t* const in = src.At(-margin, y);
    uint8_t* const out = dst.At(-margin, y);
    for (int x = 0; x < width; ++x) {
      // In 16 bits throughout, which lets the compiler use narrow vector lanes.
      const auto value = static_cast<int16_t>(static_cast<int16_t>(map.scale * in[x] + map.offset) >> 6);
      out[x] = static_cast<uint8_t>(std::clamp<int16_t>(value, 0, 255));
    }
  }
}

void UpsampleRows(const Plane& plane) {
  const int count = plane.width / 2;
  uint8_t line[kMaxUpsampledWidth / 2 + 4];
  uint8_t* const s = line + 2;
  for (int y = 0; y < plane.height; ++y) {
    uint8_t* const row = plane.Row(y);
    std::memcpy(s, row, count);
    for (const int x : {-2, -1, count, count + 1}) s[x] = row[Mirror(x, count)];
    for (int x = 0; x < count; ++x) {
      row[2 * x] = Upsample(s[x - 1], s[x], s[x + 1], s[x + 2], kRowRounding);
      row[2 * x + 1] = Upsample(s[x + 1], s[x], s[x - 1], s[x - 2], kRowRounding);
    }
  }
}

void UpsampleColumns(const Plane& plane) {
  // The input moves so far down that the output, written from the top, never reaches a row that is still needed.
  const int count = plane.height / 2;
  const int moved = count + 4;
  const int width = plane.width;
  for (int y = 0; y < count; ++y) std::memcpy(plane.Row(moved + y), plane.Row(y), width);

  for (int y = 0; y < count; ++y) {
    const uint8_t* s[5];
    for (int k = 0; k < 5; ++k) s[k] = plane.Row(moved + Mirror(y + k - 2, count));
    uint8_t* const upper = plane.Row(2 * y);
    uint8_t* const lower = plane.Row(2 * y + 1);
    for (int x = 0; x < width; ++x) upper[x] = Upsample(s[1][x], s[2][x], s[3][x], s[4][x], kColumnRounding);
    for (int x = 0; x < width; ++x) lower[x] = Upsample(s[3][x], s[2][x], s[1][x], s[0][x], kColumnRounding);
  }
}

}  // namespace quobrin::wmv
