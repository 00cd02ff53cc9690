// The bytes a port holds for the caller: appended at the back, written out
// from the front. 01h fills one block of a fixed size; telnet replies may go
// past it, so for them the buffer grows instead of refusing (the port bounds
// how far: it reads no more requests while too many answers wait).
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace fossil {

class TransmitBuffer {
 public:
  explicit TransmitBuffer(std::size_t block)
      : bytes_(std::make_unique_for_overwrite<std::uint8_t[]>(block)), block_(block), capacity_(block) {}

  bool Empty() const { return size_ == 0; }
  std::size_t Size() const { return size_; }
  const std::uint8_t* Data() const { return bytes_.get(); }
  // The block 01h fills is full (or more is held).
  bool Full() const { return size_ >= block_; }

  // One byte into a block that is not full: there is always room for it, so
  // the byte of every 01h costs a store and a count.
  void Push(std::uint8_t byte) {
    assert(!Full());
    bytes_[size_++] = byte;
  }
  void Append(const std::uint8_t* bytes, std::size_t count) {
    if (count == 0) return;
    if (capacity_ - size_ < count) Grow(size_ + count);
    std::memcpy(bytes_.get() + size_, bytes, count);
    size_ += count;
  }
  // The first `count` bytes went out.
  void DropFront(std::size_t count) {
    std::memmove(bytes_.get(), bytes_.get() + count, size_ - count);
    size_ -= count;
  }
  void Clear() { size_ = 0; }

 private:
  void Grow(std::size_t needed) {
    std::size_t capacity = capacity_ * 2;
    while (capacity < needed) capacity *= 2;
    auto bytes = std::make_unique_for_overwrite<std::uint8_t[]>(capacity);
    std::memcpy(bytes.get(), bytes_.get(), size_);
    bytes_ = std::move(bytes);
    capacity_ = capacity;
  }

  std::unique_ptr<std::uint8_t[]> bytes_;
  std::size_t block_;
  std::size_t capacity_;  // never below block_
  std::size_t size_ = 0;
};

}  // namespace fossil
