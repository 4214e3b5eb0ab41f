// The decoder's own pictures: two references, and the one in the making.
#pragma once

#include "rvg2/frame.h"

namespace quobrin::rvg2 {

class Rvg2FrameManager {
 public:
  // Null where there is none. A B picture lies between the two.
  Rvg2Frame* newest() { return references_ >= 1 ? &newest_ : nullptr; }
  Rvg2Frame* older() { return references_ >= 2 ? &older_ : nullptr; }

  // Such a picture takes the place of the newest reference.
  bool RepeatsNewestTr(const Rvg2PictureHeader& header) const {
    return references_ >= 1 && newest_.header.tr == header.tr;
  }

  // For any picture but a B picture.
  bool HasReferencesFor(const Rvg2PictureHeader& header) const {
    if (header.type == PictureType::kI) return true;
    return references_ >= (RepeatsNewestTr(header) && header.type != PictureType::kEi ? 2 : 1);
  }

  // Where the next picture is parsed. A B picture stays there.
  Rvg2Frame& work() { return work_; }

  // Makes the work frame the newest reference. It takes the place of the one before if `replace` is set, which is then
  // left in the work frame.
  Rvg2Frame& Commit(bool replace);

  void Clear() { references_ = 0; }

  // The older reference at the header's size, warped if the header asks for that. A plain change of size stays, for
  // the B pictures to come. `base` is the picture that an EP picture refines.
  const Planes& Forward(const Rvg2PictureHeader& header, const Rvg2PictureHeader* base = nullptr);

  // The picture that an EI or EP picture refines, at the size of that.
  const Planes& Upward(const Rvg2Frame& base, const Rvg2PictureHeader& header);

 private:
  Rvg2Frame newest_;
  Rvg2Frame older_;
  Rvg2Frame work_;
  int references_ = 0;
  PlaneBuffer warped_;
  PlaneBuffer upsampled_;
};

}  // namespace quobrin::rvg2
