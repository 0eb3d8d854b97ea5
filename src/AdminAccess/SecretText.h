#pragma once

// Characters typed at a password prompt, held in one buffer that never
// reallocates (so no stray copy is left behind) and is wiped on destruction.

#include <cstddef>
#include <string>
#include <string_view>

namespace zeva {

class SecretText {
 public:
  explicit SecretText(size_t maxChars);
  ~SecretText();
  SecretText(const SecretText&) = delete;
  SecretText& operator=(const SecretText&) = delete;

  // Appends `character` when it is exactly one valid UTF-8 code point that is
  // not a control character and fewer than maxChars characters are held.
  // Returns whether it was appended.
  bool AppendIfPrintable(std::string_view character);
  // Removes the last whole character, when there is one.
  void RemoveLast();

  size_t Count() const { return count_; }
  std::string_view View() const { return std::string_view(bytes_.data(), size_); }

 private:
  std::string bytes_;  // fixed capacity of maxChars * 4 bytes
  size_t size_ = 0;
  size_t count_ = 0;
  size_t maxChars_;
};

}  // namespace zeva
