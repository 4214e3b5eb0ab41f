// IntraX8: the I pictures of WMV2 whose blocks are predicted from their neighbours' samples.
#pragma once

#include "wmv/picture_job.h"

namespace quobrin::wmv {

// False for a damaged picture.
bool DecodeX8Picture(const PictureJob& job, BitReader& bits);

}  // namespace quobrin::wmv
