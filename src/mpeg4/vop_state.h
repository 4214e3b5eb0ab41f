// What the layers of one VOP share while it is decoded.
#pragma once

#include <algorithm>
#include <cstdlib>

#include "common/h263_codes.h"
#include "mpeg4/picture_builder.h"
#include "mpeg4/texture.h"
#include "mpeg4/vop.h"

namespace quobrin::mpeg4 {

enum class Outcome { kDecoded, kStuffing, kFailed };

struct VopState {
  explicit VopState(const Vop& source)
      : vop(source), bits(source.bits), packet(source.header.firstPacket), builder(source), texture(source) {}

  void ChangeQuantiser(int step) { packet.quantiser = std::clamp(packet.quantiser + step, 1, kMaxQuantiser); }

  // Reads the coded blocks of an inter macroblock and adds them to its prediction. False after an error.
  QUOBRIN_ALWAYS_INLINE bool AddResidual(BlockSet pattern, int quantiser, bool fieldDct) {
    if (pattern == 0) return true;
    Texture* const residual = texture.ReadInter(bits, pattern, quantiser);
    if (residual) builder.AddTexture(*residual, pattern, fieldDct);
    return residual != nullptr;
  }

  const Vop& vop;
  BitReader bits;
  PacketHeader packet;  // Its quantiser follows the macroblocks.
  PictureBuilder builder;
  TextureReader texture;
};

// The difference of a vector from its prediction. False for an invalid code.
QUOBRIN_ALWAYS_INLINE bool ReadVectorDifference(BitReader& bits, int fCode, int (&difference)[2]) {
  bool valid = true;
  for (int& component : difference) {
    const int code = kVlcFor<kMvdCodes, 9>.ReadCached(bits);
    valid &= code != kInvalidCode;
    component = code;
    if (fCode > 1) {
      // Without a branch on the code, which would be mispredicted. A zero has no residual, and stays zero.
      const int residualBits = code != 0 ? fCode - 1 : 0;
      const int magnitude =
          ((std::abs(code) - 1) << residualBits) + static_cast<int>(bits.ReadCached(residualBits)) + 1;
      component = NegateIf(code < 0, magnitude);
    }
    bits.Refill();
  }
  return valid;
}

// Replaces a prediction by the vector, wrapped into the range of the f_code. See FieldMotion for the unit of a field's.
QUOBRIN_ALWAYS_INLINE bool Mpeg4DecodeMvd(BitReader& bits, int fCode, bool field, MotionVector& vector) {
  int difference[2];
  const bool valid = ReadVectorDifference(bits, fCode, difference);
  const int y = field ? 2 * (vector.y / 2 + difference[1]) : vector.y + difference[1];
  vector = {SignExtend(vector.x + difference[0], 5 + fCode), SignExtend(y, 5 + fCode)};
  return valid;
}

}  // namespace quobrin::mpeg4
