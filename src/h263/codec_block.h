// The H.263 and MS-MPEG4 version 3 decoders as the front sees them.
#pragma once

#include "common/codec_block.h"

namespace quobrin {

extern const CodecBlock kH263CodecBlock;
extern const CodecBlock kMp43CodecBlock;

}  // namespace quobrin
