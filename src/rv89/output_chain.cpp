/*
 * Holds each picture back until it, its gate and all links before it are complete.
 */
#include "rv89/output_chain.h"

#include <utility>

namespace quobrin::rv89 {

void OutputChain::Append(const PictureRef& picture, const PictureRef& gate) {
  const ScopedLock lock(lock_);
  if (!std::exchange(picture->chainedForOutput, true)) links_.push_back({picture, gate});
}

void OutputChain::Drain() {
  const ScopedLock lock(lock_);
  auto link = links_.begin();
  // Stops at the first incomplete link, so a later picture that is ready still waits its turn.
  for (; link != links_.end() && link->picture->IsComplete() && link->gate->IsComplete(); ++link) {
    if (!link->picture->failed) pool_.QueueOutput(link->picture);
  }
  links_.erase(links_.begin(), link);
}

}  // namespace quobrin::rv89
