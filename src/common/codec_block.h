// The contract between the front and a decoder: fourteen slots over the decoder's handle, and the slots that several
// decoders share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>

#include "common/status.h"
#include "quobrin/records.h"

namespace quobrin {

// What every decoder's handle derives from. It owns the decoder, so nothing outlives the last Release.
struct CodecHandle {
  CodecHandle() = default;
  CodecHandle(const CodecHandle&) = delete;
  CodecHandle& operator=(const CodecHandle&) = delete;
  virtual ~CodecHandle() = default;

  int32_t refCount = 0;
};

// The slots take the arguments of DecoderInterface. The front always has a handle to give, except for getInfo. Of the
// host's pointers it vouches for `consumed`, `decoded` and `flags`, and for `data` when the size is 0; the decoder
// checks the others, because the status for a null one differs among decoders.
struct CodecBlock {
  Status (*createHandle)(CodecHandle*& handle);
  Status (*open)(CodecHandle&, const OpenRecord*);
  Status (*close)(CodecHandle&);
  Status (*release)(CodecHandle&);
  Status (*addRef)(CodecHandle&);
  Status (*decode)(CodecHandle&, const DecodeInput*, const uint8_t* data, uint32_t size, uint32_t& consumed,
                   uint32_t& decoded, uint32_t* dropped, uint32_t& flags);
  Status (*decodeFromSource)(CodecHandle&, const SourceRecord*, uint32_t& decoded, uint32_t* dropped, uint32_t& flags);
  Status (*flush)(CodecHandle&, FlushFlags);
  Status (*getFrame)(CodecHandle&, uint32_t nonZero, FrameDescriptor*);
  Status (*releaseFrame)(CodecHandle&, const FrameDescriptor*);
  Status (*addRefFrame)(CodecHandle&, const FrameDescriptor*);
  Status (*getInfo)(CodecHandle*, uint32_t id, void* buffer, uint32_t size, uint32_t* written);
  Status (*setParam)(CodecHandle&, uint32_t id, const void* buffer, uint32_t size);
  Status (*probe)(CodecHandle&, const uint8_t* data, uint32_t size, ProbeMode, const QuobrinChar* name, uint32_t* score,
                  StreamInfo*);
};

template <auto kFunction>
struct SlotAdapter;

template <typename Handle, typename... Args, Status (*kFunction)(Handle, Args...)>
struct SlotAdapter<kFunction> {
  using Base = std::conditional_t<std::is_pointer_v<Handle>, CodecHandle*, CodecHandle&>;

  static Status Call(Base handle, Args... args) {
    try {
      return kFunction(static_cast<Handle>(handle), args...);
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    } catch (...) {
      return E_FAIL;
    }
  }
};

// Makes a slot of a function that takes the decoder's own handle type. This is where exceptions end.
template <auto kFunction>
inline constexpr auto kSlot = SlotAdapter<kFunction>::Call;

template <typename Handle>
Status CodecCreateHandle(CodecHandle*& handle) {
  static_assert(std::is_nothrow_default_constructible_v<Handle>);
  handle = new (std::nothrow) Handle();
  return handle ? S_OK : E_OUTOFMEMORY;
}

inline Status CodecAddRef(CodecHandle& handle) { return ++handle.refCount; }

// A handle that was never opened has no count, and goes at the first Release too.
inline Status CodecRelease(CodecHandle& handle) {
  if (--handle.refCount > 0) return handle.refCount;
  delete &handle;
  return 0;
}

template <typename... Args>
Status NotImplementedStub(Args...) {
  return E_NOTIMPL;
}

template <typename... Args>
Status ReturnZeroStub(Args...) {
  return 0;
}

// The decoder's own record, of which the host passed the first member.
template <typename Record>
const Record& WholeRecord(const decltype(Record::common)& common) {
  static_assert(std::is_standard_layout_v<Record> && offsetof(Record, common) == 0);
  return reinterpret_cast<const Record&>(common);
}

// Flags of 0 ask for everything.
constexpr bool Includes(FlushFlags flags, FlushFlags flag) { return flags == 0 || (flags & flag) != 0; }

}  // namespace quobrin
