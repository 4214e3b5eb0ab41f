// How a packet fared. Only the slots turn this into a public status.
#pragma once

namespace quobrin::rv89 {

enum class Rv89Status {
  kOk,  // Also a picture that is skipped, or that turns out to be damaged and is not shown.
  kFailed,
  kOutOfMemory,
  kBadInput,  // A picture type that the start-code framing does not define.
  kNullArgument,
  kBadPictureSize,
  kUnsupportedPicture,
  kNoFreePicture,
};

}  // namespace quobrin::rv89
