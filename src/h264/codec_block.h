// The H.264 decoder as the front sees it: two engines, and a block that chooses between them.
#pragma once

#include "common/codec_block.h"

namespace quobrin {

extern const CodecBlock kH264CodecBlock;
extern const CodecBlock kH264BaselineCodecBlock;
extern const CodecBlock kH264AutoCodecBlock;

}  // namespace quobrin
