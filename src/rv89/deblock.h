// The in-loop deblocking filters of RealVideo 8 and 9: which edges are filtered, how strongly, and in what order.
#pragma once

#include "rv89/picture_job.h"

namespace quobrin::rv89 {

// Rows are filtered from the top down, each when the row below it is decoded. That changes up to three lines of the
// row above and two of the row below.
void DeblockRow(const PictureJob& job, int y);

}  // namespace quobrin::rv89
