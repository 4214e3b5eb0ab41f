// The macroblock layer of MS-MPEG4 version 3.
#pragma once

#include <cstdint>
#include <span>

#include "h263/mp43/headers.h"
#include "h263/picture.h"

namespace quobrin::h263 {

// False if the picture is damaged. It is then left unfinished. `codedPatterns` is scratch memory, one per column.
bool Mp43DecodeMacroblocks(const PictureJob& job, const Mp43PictureHeader& header, std::span<uint8_t> codedPatterns,
                           BitReader& bits);

}  // namespace quobrin::h263
