/*
 * Fills one rectangle in each of the three planes, by copying or with grey, and halves luma
 * coordinates and sizes for chroma.
 */
#include "common/concealment.h"

namespace quobrin {

void Conceal420(const Planes& picture, const Planes* newest, int x, int y, int width, int height) {
  const bool sameSize =
      newest && (*newest)[kY].width == picture[kY].width && (*newest)[kY].height == picture[kY].height;
  for (const Component component : {kY, kCb, kCr}) {
    // The shift drops an odd bit: a luma width of 15 covers 7 chroma samples.
    const int shift = component == kY ? 0 : 1;
    const Plane& plane = picture[component];
    const Plane area = {plane.At(x >> shift, y >> shift), plane.stride, width >> shift, height >> shift};
    if (!sameSize) {
      FillPlane(area, kMidGrey);
    } else {
      const Plane& from = (*newest)[component];
      CopyPlane(area, from.At(x >> shift, y >> shift), from.stride);
    }
  }
}

}  // namespace quobrin
