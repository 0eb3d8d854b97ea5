#pragma once

// Buffers for plain secrets (typed or decrypted passwords) that are
// overwritten with zeros before their memory is given back.

#include <openssl/crypto.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace zeva {

// Wipes every block it frees, so a vector that grows leaves no copy behind.
template <typename T>
struct WipingAllocator {
  using value_type = T;
  WipingAllocator() = default;
  template <typename U>
  WipingAllocator(const WipingAllocator<U>&) {}
  T* allocate(size_t n) { return std::allocator<T>().allocate(n); }
  void deallocate(T* p, size_t n) {
    OPENSSL_cleanse(p, n * sizeof(T));
    std::allocator<T>().deallocate(p, n);
  }
  template <typename U>
  bool operator==(const WipingAllocator<U>&) const { return true; }
};

// Characters of a secret typed without a length limit.
using WipedText = std::vector<char, WipingAllocator<char>>;

inline std::string_view View(const WipedText& text) {
  return std::string_view(text.data(), text.size());
}

// Bytes a platform call handed back (an unsealed password), wiped on every
// way out.
struct WipedBytes {
  std::vector<uint8_t> bytes;
  WipedBytes() = default;
  explicit WipedBytes(std::vector<uint8_t> b) : bytes(std::move(b)) {}
  WipedBytes(const WipedBytes&) = delete;
  WipedBytes& operator=(const WipedBytes&) = delete;
  ~WipedBytes() {
    if (!bytes.empty()) OPENSSL_cleanse(bytes.data(), bytes.size());
  }
  std::string_view View() const {
    return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
};

}  // namespace zeva
