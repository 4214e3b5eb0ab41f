// The group-of-blocks, macroblock and block layers of H.263 and Sorenson H.263.
#pragma once

#include "h263/headers.h"
#include "h263/picture.h"

namespace quobrin::h263 {

// False if the picture is damaged. It is then left unfinished.
bool H263DecodeMacroblocks(const PictureJob& job, const H263PictureHeader& header, const BitReader& bits);

}  // namespace quobrin::h263
