// Zeroed, aligned memory for samples, coefficients and per-macroblock records.
//
// Inside the library a failed allocation throws std::bad_alloc, as it does in the standard containers; kSlot in
// codec_block.h turns it into E_OUTOFMEMORY.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <span>
#include <type_traits>
#include <utility>

namespace quobrin {

// A cache line, and enough for every vector width in use.
inline constexpr size_t kBlockAlignment = 64;

// Null when there is no memory.
void* AlignedCalloc(size_t size);
// Keeps the contents and zeroes what is added. Null when there is no memory; `block` is then still valid.
void* AlignedRealloc(void* block, size_t oldSize, size_t newSize);
void AlignedFree(void* block);

// An owned array of a type for which all-zero bytes are a valid value.
template <typename T>
class AlignedBuffer {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  AlignedBuffer() = default;
  explicit AlignedBuffer(size_t count) { Resize(count); }
  AlignedBuffer(AlignedBuffer&& other) noexcept { *this = std::move(other); }
  AlignedBuffer& operator=(AlignedBuffer&& other) noexcept {
    block_ = std::move(other.block_);
    size_ = std::exchange(other.size_, 0);
    return *this;
  }

  // Keeps the elements there are; new ones are zero. A failure changes nothing.
  void Resize(size_t count) {
    if (count == size_) return;
    if (count > PTRDIFF_MAX / sizeof(T)) throw std::bad_alloc();
    void* resized = AlignedRealloc(block_.get(), size_ * sizeof(T), count * sizeof(T));
    if (!resized) throw std::bad_alloc();
    static_cast<void>(block_.release());
    block_.reset(static_cast<T*>(resized));
    size_ = count;
  }

  // For contents that are not needed again: keeps a block of the right size as it is, and otherwise frees it before
  // taking a zeroed one. A failure leaves the buffer empty.
  void Reallocate(size_t count) {
    if (count == size_) return;
    *this = AlignedBuffer();
    Resize(count);
  }

  T* data() { return block_.get(); }
  const T* data() const { return block_.get(); }
  size_t size() const { return size_; }
  T* begin() { return data(); }
  T* end() { return data() + size_; }
  const T* begin() const { return data(); }
  const T* end() const { return data() + size_; }
  T& operator[](size_t index) { return data()[index]; }
  const T& operator[](size_t index) const { return data()[index]; }

 private:
  struct Deleter {
    void operator()(T* block) const { AlignedFree(block); }
  };

  std::unique_ptr<T, Deleter> block_;
  size_t size_ = 0;
};

}  // namespace quobrin
