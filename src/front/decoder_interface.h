// Makes the public table of fourteen functions for a decoder's CodecBlock.
#pragma once

#include "front/decoder_front.h"

namespace quobrin {

template <auto kOperation, typename... Args>
Status ForwardToFront(DecoderFront* front, Args... args) {
  return front ? (front->*kOperation)(args...) : E_POINTER;
}

inline Status ReleaseFront(DecoderFront* front) {
  if (!front) return E_POINTER;
  const Status remaining = front->Release();
  if (remaining == 0) delete front;
  return remaining;
}

// Only Create and GetInfo can be called without an object, so only they need to know the block.
template <const CodecBlock& kBlock>
inline constexpr DecoderInterface kDecoderInterface = {
    .Create = [](DecoderFront** front, uint32_t /*reserved*/) { return CreateDecoderFront(kBlock, front); },
    .Open = ForwardToFront<&DecoderFront::Open>,
    .Close = ForwardToFront<&DecoderFront::Close>,
    .Release = ReleaseFront,
    .AddRef = ForwardToFront<&DecoderFront::AddRef>,
    .Decode = ForwardToFront<&DecoderFront::Decode>,
    .DecodeFromSource = ForwardToFront<&DecoderFront::DecodeFromSource>,
    .Flush = ForwardToFront<&DecoderFront::Flush>,
    .GetFrame = ForwardToFront<&DecoderFront::GetFrame>,
    .ReleaseFrame = ForwardToFront<&DecoderFront::ReleaseFrame>,
    .AddRefFrame = ForwardToFront<&DecoderFront::AddRefFrame>,
    .GetInfo =
        [](DecoderFront* front, uint32_t id, void* buffer, uint32_t size, uint32_t* written) {
          return front ? front->GetInfo(id, buffer, size, written) : kBlock.getInfo(nullptr, id, buffer, size, written);
        },
    .SetParam = ForwardToFront<&DecoderFront::SetParam>,
    .Probe = ForwardToFront<&DecoderFront::Probe>,
};

}  // namespace quobrin
