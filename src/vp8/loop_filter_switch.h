// A switch for libvpx's VP8 loop filter, for which libvpx has no control of its own.
#pragma once

namespace quobrin::vp8 {

// Has no effect in a build that could not link libvpx statically.
void SetLoopFilterOnThisThread(bool enabled);

}  // namespace quobrin::vp8
