// The automatic choice: opens both engines, keeps the input until it has seen a sequence parameter set, and then
// forwards every call to the engine that suits its profile.

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

#include "common/host_records.h"
#include "h264/codec_block.h"
#include "h264/probe.h"

namespace quobrin {
namespace h264 {
namespace {

constexpr size_t kMaxBacklog = 1 << 20;

// The two blocks differ in Open and Probe only.
constexpr const CodecBlock& kEngine = kH264CodecBlock;

// The input that came before the choice, until the chosen engine has taken it.
struct Backlog {
  size_t room() const { return kMaxBacklog - bytes.size(); }

  std::vector<uint8_t> bytes;
  Prober prober{EngineKind::kFull};
  uint32_t examined = 0;
  uint32_t replayed = 0;
  MediaTimestamp timestamp{};  // Of the latest bytes.
};

struct H264AutoHandle : CodecHandle {
  bool decided() const { return mode == kH264EngineBaseline || mode == kH264EngineFull; }

  // Null if the host has named an engine that is gone.
  CodecHandle* chosen() const { return (mode == kH264EngineBaseline ? baseline : full).get(); }

  // For the calls that one engine answers before the choice too.
  CodecHandle* preferred() const { return decided() || full ? chosen() : baseline.get(); }

  // Calls the chosen engine, or each that is left, and returns the last answer.
  template <typename Call>
  Status ForEngines(Call call) const {
    Status status = E_UNEXPECTED;
    for (CodecHandle* const engine : {baseline.get(), full.get()}) {
      if (engine && (!decided() || engine == chosen())) status = call(*engine);
    }
    return status;
  }

  std::unique_ptr<CodecHandle> baseline;
  std::unique_ptr<CodecHandle> full;
  std::atomic<uint8_t> mode = kH264EngineUndecided;  // ReleaseFrame may read it from another thread.
  std::unique_ptr<Backlog> backlog;
};

Status H264AutoCreateHandle(CodecHandle*& handle) {
  std::unique_ptr<H264AutoHandle> made(new (std::nothrow) H264AutoHandle());
  if (!made) return E_OUTOFMEMORY;
  for (std::unique_ptr<CodecHandle>* const owner : {&made->baseline, &made->full}) {
    CodecHandle* engine = nullptr;
    if (const Status status = kEngine.createHandle(engine); Failed(status)) return status;
    owner->reset(engine);
  }
  handle = made.release();
  return S_OK;
}

Status H264AutoOpen(H264AutoHandle& handle, const OpenRecord* record) {
  if (!record) return E_INVALIDARG;
  Status status = handle.full ? kH264CodecBlock.open(*handle.full, record) : S_OK;
  if (Failed(status) || !handle.baseline) return status;
  status = kH264BaselineCodecBlock.open(*handle.baseline, record);
  if (Failed(status) && handle.full) kEngine.close(*handle.full);
  return status;
}

// Also closes an engine that the host's own choice has passed over.
Status H264AutoClose(H264AutoHandle& handle) {
  if (handle.baseline) kEngine.close(*handle.baseline);
  if (handle.full) kEngine.close(*handle.full);
  handle.backlog.reset();
  return S_OK;
}

// The counts are the engines'. Before the choice, Release answers their sum.
Status H264AutoRelease(H264AutoHandle& handle) {
  int32_t remaining = 0;
  const auto release = [&](CodecHandle& engine) { return remaining += std::max(--engine.refCount, 0); };
  if (handle.full && handle.baseline) {
    handle.ForEngines(release);
  } else {
    release(handle.full ? *handle.full : *handle.baseline);  // Even if the host has named the one that is gone.
  }
  if (remaining == 0) delete &handle;
  return remaining;
}

Status H264AutoAddRef(H264AutoHandle& handle) { return handle.ForEngines(CodecAddRef); }

bool IsOpen(const H264AutoHandle& handle) {
  uint32_t waiting = 0;
  return kEngine.getInfo(handle.preferred(), kParamDiscontinuity, &waiting, sizeof waiting, nullptr) == S_OK;
}

Backlog& BacklogOf(H264AutoHandle& handle) {
  if (!handle.backlog) handle.backlog = std::make_unique<Backlog>();
  return *handle.backlog;
}

// Chooses, and lets the other engine go, if the backlog tells the profile or is full. A sequence that the full engine
// does not serve goes to it too, so that it says so.
void Decide(H264AutoHandle& handle) {
  Backlog& backlog = *handle.backlog;
  backlog.prober.Examine(backlog.bytes, backlog.examined);
  const H264Sps* const sps = backlog.prober.H264ProbeGetSps();
  if (!sps && !backlog.prober.sawUnservedSps() && backlog.room() > 0) return;

  const bool suitsBaseline = sps && sps->profileIdc == kProfileBaseline;
  const bool useBaseline = !handle.full || (suitsBaseline && handle.baseline);
  (useBaseline ? handle.full : handle.baseline).reset();
  handle.mode = useBaseline ? kH264EngineBaseline : kH264EngineFull;
}

// What a full pool leaves over waits for the next call. Adds to `flags`.
Status Replay(H264AutoHandle& handle, uint32_t& decoded, uint32_t* dropped, uint32_t& flags) {
  if (!handle.chosen()) return E_UNEXPECTED;
  if (!handle.backlog || handle.backlog->bytes.empty()) return S_OK;
  Backlog& backlog = *handle.backlog;
  const DecodeInput input = {.size = sizeof input, .timestamp = backlog.timestamp};
  const ByteSpan rest = ByteSpan(backlog.bytes).subspan(backlog.replayed);
  uint32_t consumed = 0;
  uint32_t replayFlags = 0;
  const Status status = kEngine.decode(*handle.chosen(), &input, rest.data(), static_cast<uint32_t>(rest.size()),
                                       consumed, decoded, dropped, replayFlags);
  flags |= replayFlags;
  backlog.replayed += consumed;
  if (!Failed(status)) handle.backlog.reset();
  return status;
}

Status H264AutoDecode(H264AutoHandle& handle, const DecodeInput* input, const uint8_t* data, uint32_t size,
                      uint32_t& consumed, uint32_t& decoded, uint32_t* dropped, uint32_t& flags) {
  if (!input) return E_INVALIDARG;
  if (!data || !dropped) return E_POINTER;
  consumed = flags = 0;
  if (!handle.decided()) {
    if (!IsOpen(handle)) return E_UNEXPECTED;
    Backlog& backlog = BacklogOf(handle);
    const size_t taken = std::min<size_t>(size, backlog.room());
    backlog.bytes.insert(backlog.bytes.end(), data, data + taken);
    backlog.timestamp = input->timestamp;
    consumed = static_cast<uint32_t>(taken);
    decoded = *dropped = 0;
    Decide(handle);
    if (!handle.decided()) return S_OK;
  }

  if (const Status status = Replay(handle, decoded, dropped, flags); Failed(status)) return status;
  if (consumed > 0 && consumed < size) return S_OK;
  uint32_t more = 0;
  uint32_t moreFlags = 0;
  const Status status =
      kEngine.decode(*handle.chosen(), input, data + consumed, size - consumed, more, decoded, dropped, moreFlags);
  consumed += more;
  flags |= moreFlags;
  return status;
}

// Returns false when the source has ended.
bool ReadIntoBacklog(Backlog& backlog, const SourceRecord& source, ReadDescriptor& descriptor) {
  constexpr size_t kReadSize = 1024;
  const size_t used = backlog.bytes.size();
  const auto capacity = static_cast<uint32_t>(std::min(backlog.room(), kReadSize));
  if (capacity == 0) return true;
  backlog.bytes.resize(used + capacity);
  uint32_t got = 0;
  const Status status = source.read(source.context, backlog.bytes.data() + used, capacity, &got, &descriptor);
  backlog.bytes.resize(used + std::min(got, capacity));
  backlog.timestamp = descriptor.timestamp;
  return status == S_OK || got > 0;
}

Status H264AutoDecodeFromSource(H264AutoHandle& handle, const SourceRecord* source, uint32_t& decoded,
                                uint32_t* dropped, uint32_t& flags) {
  if (!source) return E_INVALIDARG;
  if (!dropped) return E_POINTER;
  flags = 0;
  if (handle.decided()) {
    if (const Status status = Replay(handle, decoded, dropped, flags); Failed(status)) return status;
    uint32_t moreFlags = 0;
    const Status status = kEngine.decodeFromSource(*handle.chosen(), source, decoded, dropped, moreFlags);
    flags |= moreFlags;
    return status;
  }

  if (!IsOpen(handle)) return E_UNEXPECTED;
  if (!source->read || !source->context) return E_INVALIDARG;
  for (ReadDescriptor descriptor{}; !handle.decided(); Decide(handle)) {
    if (!ReadIntoBacklog(BacklogOf(handle), *source, descriptor)) return DEC_E_END_OF_DATA;
  }
  // This sends the host to fetch what the replay has decoded.
  const Status status = Replay(handle, decoded, dropped, flags);
  return Failed(status) ? status : DEC_E_NO_FREE_FRAME;
}

Status H264AutoFlush(H264AutoHandle& handle, FlushFlags flags) {
  if (!handle.decided() || Includes(flags, kFlushInput)) handle.backlog.reset();
  return handle.ForEngines([&](CodecHandle& engine) { return kEngine.flush(engine, flags); });
}

// No engine has a picture before the choice.
template <typename Slot, typename... Args>
Status CallChosen(const H264AutoHandle& handle, Slot slot, Args... args) {
  if (!handle.decided()) return E_FAIL;
  return handle.chosen() ? slot(*handle.chosen(), args...) : E_UNEXPECTED;
}

Status H264AutoGetFrame(H264AutoHandle& handle, uint32_t nonZero, FrameDescriptor* frame) {
  return CallChosen(handle, kEngine.getFrame, nonZero, frame);
}

Status H264AutoReleaseFrame(H264AutoHandle& handle, const FrameDescriptor* frame) {
  return frame ? CallChosen(handle, kEngine.releaseFrame, frame) : E_INVALIDARG;
}

Status H264AutoAddRefFrame(H264AutoHandle& handle, const FrameDescriptor* frame) {
  return frame ? CallChosen(handle, kEngine.addRefFrame, frame) : E_INVALIDARG;
}

Status H264AutoGetInfo(H264AutoHandle* handle, uint32_t id, void* buffer, uint32_t size, uint32_t* written) {
  if (handle && id == kParamEngineChoice) {
    return buffer ? InfoBuffer{buffer, size, written}.Put(uint32_t{handle->mode}) : E_INVALIDARG;
  }
  return kEngine.getInfo(handle ? handle->preferred() : nullptr, id, buffer, size, written);
}

Status H264AutoSetParam(H264AutoHandle& handle, uint32_t id, const void* buffer, uint32_t size) {
  if (id != kParamEngineChoice) {
    return handle.preferred() ? kEngine.setParam(*handle.preferred(), id, buffer, size) : E_UNEXPECTED;
  }
  if (!buffer || size < sizeof(uint32_t)) return E_INVALIDARG;
  handle.mode = static_cast<uint8_t>(LoadParam<uint32_t>(buffer, size));
  return S_OK;
}

Status H264AutoProbe(H264AutoHandle& handle, const uint8_t* data, uint32_t size, ProbeMode mode,
                     const QuobrinChar* name, uint32_t* score, StreamInfo* info) {
  return kH264CodecBlock.probe(handle.full ? *handle.full : *handle.baseline, data, size, mode, name, score, info);
}

}  // namespace
}  // namespace h264

constinit const CodecBlock kH264AutoCodecBlock = {
    .createHandle = h264::H264AutoCreateHandle,
    .open = kSlot<h264::H264AutoOpen>,
    .close = kSlot<h264::H264AutoClose>,
    .release = kSlot<h264::H264AutoRelease>,
    .addRef = kSlot<h264::H264AutoAddRef>,
    .decode = kSlot<h264::H264AutoDecode>,
    .decodeFromSource = kSlot<h264::H264AutoDecodeFromSource>,
    .flush = kSlot<h264::H264AutoFlush>,
    .getFrame = kSlot<h264::H264AutoGetFrame>,
    .releaseFrame = kSlot<h264::H264AutoReleaseFrame>,
    .addRefFrame = kSlot<h264::H264AutoAddRefFrame>,
    .getInfo = kSlot<h264::H264AutoGetInfo>,
    .setParam = kSlot<h264::H264AutoSetParam>,
    .probe = kSlot<h264::H264AutoProbe>,
};

}  // namespace quobrin
