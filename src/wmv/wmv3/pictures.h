// The P and B pictures of WMV3. Both answer false for a damaged picture.
#pragma once

#include "wmv/picture_job.h"

namespace quobrin::wmv {

// Leaves the direct vectors in the workspace.
bool DecodeWmv3PPicture(const PictureJob& job, BitReader& bits);

bool DecodeWmv3BPicture(const PictureJob& job, BitReader& bits);

}  // namespace quobrin::wmv
