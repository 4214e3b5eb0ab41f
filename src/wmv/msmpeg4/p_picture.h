// The P pictures of MS-MPEG4 version 2, WMV1 and WMV2.
#pragma once

#include "wmv/picture_job.h"

namespace quobrin::wmv {

bool DecodeMsMpeg4PPicture(const PictureJob& job, BitReader& bits);

}  // namespace quobrin::wmv
