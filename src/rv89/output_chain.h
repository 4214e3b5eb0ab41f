// Keeps pictures in display order on their way to the output queue, in whatever order their jobs end.
#pragma once

#include <vector>

#include "common/platform.h"
#include "rv89/picture.h"

namespace quobrin::rv89 {

// No operation allocates, and all may be called from any thread.
class OutputChain {
 public:
  explicit OutputChain(PicturePool& pool) : pool_(pool) { links_.reserve(pool.size()); }

  // `picture` is next to be shown, once both it and `gate` are complete. One that was chained before is ignored.
  void Append(const PictureRef& picture, const PictureRef& gate);

  // Queues the pictures whose turn has come, and drops the failed ones among them. Call it when a picture completes.
  void Drain();

 private:
  struct Link {
    PictureRef picture;
    PictureRef gate;
  };

  PicturePool& pool_;
  Lock lock_;  // Taken before the pool's locks.
  std::vector<Link> links_;
};

}  // namespace quobrin::rv89
