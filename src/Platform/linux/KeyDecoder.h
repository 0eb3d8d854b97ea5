#pragma once

// Turns the bytes a terminal sends into keys: one UTF-8 character a key,
// Enter, Backspace, and everything else (control characters, escape
// sequences of arrow and function keys, malformed UTF-8) as kOther.

#include <functional>
#include <optional>

#include "Platform/Platform.h"

namespace zeva::platform::linux_impl {

class KeyDecoder {
 public:
  // Next byte within `timeoutMs` (negative: wait as long as it takes);
  // nothing at end of input or when the time ran out.
  using ByteSource = std::function<std::optional<unsigned char>(int timeoutMs)>;

  // The bytes of one escape sequence or one character arrive together; this
  // is how long the decoder waits for the rest of them.
  static constexpr int kFollowMs = 50;

  explicit KeyDecoder(ByteSource source) : source_(std::move(source)) {}

  // kEnter at end of input.
  Key Next();

 private:
  std::optional<unsigned char> Read(int timeoutMs);
  void SkipEscapeSequence();
  Key DecodeMultiByte(unsigned char lead);

  ByteSource source_;
  std::optional<unsigned char> pushedBack_;
};

}  // namespace zeva::platform::linux_impl
