// Bytes that must not outlive their use: passwords, derived keys, cipher states. A
// TSecretBytes owns one heap block that is wiped (explicit_bzero) before it is freed or
// replaced, and it is never copied implicitly: a copy is asked for by name (Clone), so every
// plain copy of a secret can be found in the code. Moves hand the block over without copying.
// TSecretArray<N> is the same for a fixed-size block kept inline (keys, hash values).
#pragma once

#include <strings.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <utility>

namespace qv {

// Wipes memory in a way the compiler may not drop.
inline void WipeBytes(void* data, size_t count) {
  if (data && count) explicit_bzero(data, count);
}

class TSecretBytes {
 public:
  TSecretBytes() = default;
  // count zero bytes.
  explicit TSecretBytes(size_t count) { Allocate(count); }
  TSecretBytes(const uint8_t* data, size_t count) { Assign(data, count); }
  explicit TSecretBytes(std::span<const uint8_t> bytes) { Assign(bytes.data(), bytes.size()); }
  // The bytes of a text (the caller wipes its own copy of the text).
  static TSecretBytes FromText(std::string_view text) {
    return TSecretBytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  }
  ~TSecretBytes() { Clear(); }

  TSecretBytes(const TSecretBytes&) = delete;
  TSecretBytes& operator=(const TSecretBytes&) = delete;
  TSecretBytes(TSecretBytes&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}
  TSecretBytes& operator=(TSecretBytes&& other) noexcept {
    if (this != &other) {
      Clear();
      data_ = std::exchange(other.data_, nullptr);
      size_ = std::exchange(other.size_, 0);
    }
    return *this;
  }

  // An explicit copy.
  TSecretBytes Clone() const { return TSecretBytes(data_, size_); }
  // Replaces the content (the old block is wiped).
  void Assign(const uint8_t* data, size_t count) {
    TSecretBytes fresh;
    fresh.Allocate(count);
    if (count) std::memcpy(fresh.data_, data, count);
    *this = std::move(fresh);
  }
  // Wipes and frees the block.
  void Clear() noexcept {
    if (data_) {
      WipeBytes(data_, size_);
      delete[] data_;
    }
    data_ = nullptr;
    size_ = 0;
  }

  uint8_t* data() { return data_; }
  const uint8_t* data() const { return data_; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  std::span<uint8_t> Span() { return {data_, size_}; }
  std::span<const uint8_t> Span() const { return {data_, size_}; }
  // Byte-wise equality in time that depends on the lengths only.
  bool SameAs(std::span<const uint8_t> other) const {
    if (other.size() != size_) return false;
    uint8_t diff = 0;
    for (size_t i = 0; i < size_; ++i) diff |= uint8_t(data_[i] ^ other[i]);
    return diff == 0;
  }

 private:
  void Allocate(size_t count) {
    Clear();
    if (count) {
      data_ = new uint8_t[count]();
      size_ = count;
    }
  }

  uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

template <size_t N>
class TSecretArray {
 public:
  TSecretArray() = default;
  ~TSecretArray() { WipeBytes(bytes_.data(), N); }
  TSecretArray(const TSecretArray&) = delete;
  TSecretArray& operator=(const TSecretArray&) = delete;

  uint8_t* data() { return bytes_.data(); }
  const uint8_t* data() const { return bytes_.data(); }
  static constexpr size_t size() { return N; }
  uint8_t& operator[](size_t i) { return bytes_[i]; }
  const uint8_t& operator[](size_t i) const { return bytes_[i]; }
  std::array<uint8_t, N>& Bytes() { return bytes_; }
  const std::array<uint8_t, N>& Bytes() const { return bytes_; }
  void Wipe() { WipeBytes(bytes_.data(), N); }

 private:
  std::array<uint8_t, N> bytes_{};
};

}  // namespace qv
