// The Windows Media Video decoder as the front sees it.
#pragma once

#include "common/codec_block.h"

namespace quobrin {

extern const CodecBlock kWmvCodecBlock;

}  // namespace quobrin
