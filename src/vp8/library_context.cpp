#include "vp8/library_context.h"

#include <vpx/vp8dx.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "vp8/loop_filter_switch.h"

namespace quobrin::vp8 {

#ifdef QUOBRIN_WRAP_VPX
namespace {

// Every block that libvpx allocates gets cache lines of its own. Its row threads share small blocks, such as the
// counters by which each row waits for the one above, that malloc may place in one cache line with a block that another
// thread writes at every macroblock. The line then moves between cores all the time, and token decoding on four threads
// was seen to take half as long again, depending only on what had been allocated before the decoder. Blocks that start
// and end on a boundary of two cache lines, which the processor's prefetcher fetches together, keep the threads apart
// whatever the heap looks like.
constexpr size_t kSeparation = 128;
// libvpx's own limit on a single allocation.
constexpr uint64_t kMaxBytes = SIZE_MAX > (uint64_t{1} << 40) ? uint64_t{1} << 40 : (uint64_t{1} << 31) - (1 << 16);

}  // namespace

// The linker's --wrap sends all of libvpx's allocations and frees here. They stay in pairs, so no block that libvpx
// frees comes from elsewhere.
// NOLINTBEGIN(bugprone-reserved-identifier, readability-identifier-naming, cppcoreguidelines-no-malloc)
extern "C" {

void* __wrap_vpx_memalign(size_t align, size_t size) {
  if (size > kMaxBytes) return nullptr;
  const size_t alignment = align > kSeparation ? align : kSeparation;
  const size_t bytes = size == 0 ? alignment : (size + alignment - 1) / alignment * alignment;
  return std::aligned_alloc(alignment, bytes);
}

void* __wrap_vpx_malloc(size_t size) { return __wrap_vpx_memalign(kSeparation, size); }

void* __wrap_vpx_calloc(size_t count, size_t size) {
  if (size != 0 && count > kMaxBytes / size) return nullptr;
  void* const block = __wrap_vpx_memalign(kSeparation, count * size);
  return block ? std::memset(block, 0, count * size) : nullptr;
}

void __wrap_vpx_free(void* block) { std::free(block); }
}
// NOLINTEND(bugprone-reserved-identifier, readability-identifier-naming, cppcoreguidelines-no-malloc)

#endif

Vp8LibraryContext::Vp8LibraryContext(const vpx_codec_dec_cfg_t& config, bool errorConcealment)
    : config_(config),
      conceals_(errorConcealment && (vpx_codec_get_caps(vpx_codec_vp8_dx()) & VPX_CODEC_CAP_ERROR_CONCEALMENT) != 0) {
  Start();
}

Vp8LibraryContext::~Vp8LibraryContext() { vpx_codec_destroy(&codec_); }

void Vp8LibraryContext::Start() {
  const vpx_codec_flags_t flags = conceals_ ? VPX_CODEC_USE_ERROR_CONCEALMENT : 0;
  if (vpx_codec_dec_init(&codec_, vpx_codec_vp8_dx(), &config_, flags) != VPX_CODEC_OK) throw std::bad_alloc();
}

void Vp8LibraryContext::Restart() {
  vpx_codec_destroy(&codec_);
  codec_ = {};  // What the destructor finds if Start throws.
  Start();
}

bool Vp8LibraryContext::Decode(ByteSpan frame, bool loopFilter) {
  SetLoopFilterOnThisThread(loopFilter);
  // Not a vpx_codec_err_t: a size that libvpx cannot serve gives -1, which is none of its values.
  const int result = vpx_codec_decode(&codec_, frame.data(), static_cast<unsigned>(frame.size()), nullptr, 0);
  if (result == VPX_CODEC_MEM_ERROR) throw std::bad_alloc();
  return result == VPX_CODEC_OK;
}

bool Vp8LibraryContext::Corrupt() {
  int corrupt = 0;
  return vpx_codec_control(&codec_, VP8D_GET_FRAME_CORRUPTED, &corrupt) == VPX_CODEC_OK && corrupt != 0;
}

const vpx_image_t* Vp8LibraryContext::TakeImage() {
  vpx_codec_iter_t iterator = nullptr;
  return vpx_codec_get_frame(&codec_, &iterator);
}

}  // namespace quobrin::vp8
