// The MPEG-4 Part 2 decoder as the front sees it.
#pragma once

#include "common/codec_block.h"

namespace quobrin {

extern const CodecBlock kMpeg4CodecBlock;

}  // namespace quobrin
