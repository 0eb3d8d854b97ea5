#include "Platform/linux/KeyDecoder.h"

#include <utility>

namespace zeva::platform::linux_impl {
namespace {

constexpr unsigned char kEscape = 0x1B;

Key Other() { return Key{Key::Kind::kOther, {}}; }

bool IsContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

}  // namespace

std::optional<unsigned char> KeyDecoder::Read(int timeoutMs) {
  if (pushedBack_) return std::exchange(pushedBack_, std::nullopt);
  return source_(timeoutMs);
}

Key KeyDecoder::Next() {
  auto first = Read(-1);
  if (!first) return Key{Key::Kind::kEnter, {}};
  unsigned char b = *first;
  if (b == '\r' || b == '\n') return Key{Key::Kind::kEnter, {}};
  if (b == 0x7F || b == 0x08) return Key{Key::Kind::kBackspace, {}};
  if (b == kEscape) {
    SkipEscapeSequence();
    return Other();
  }
  if (b < 0x20) return Other();
  if (b < 0x80) return Key{Key::Kind::kCharacter, std::string(1, static_cast<char>(b))};
  return DecodeMultiByte(b);
}

// CSI (ESC [ parameters final), SS3 (ESC O final), or ESC and one key (Alt).
void KeyDecoder::SkipEscapeSequence() {
  auto introducer = Read(kFollowMs);
  if (!introducer) return;  // the Escape key alone
  if (*introducer == 'O') {
    Read(kFollowMs);
    return;
  }
  if (*introducer != '[') return;
  while (auto b = Read(kFollowMs)) {
    if (*b >= 0x40 && *b <= 0x7E) return;  // final byte
    if (*b < 0x20 || *b > 0x3F) {          // not part of a sequence: a key of its own
      pushedBack_ = b;
      return;
    }
  }
}

// Well-formed UTF-8 only (no overlong forms, surrogates or values past
// U+10FFFF); a byte that breaks a sequence starts the next key.
Key KeyDecoder::DecodeMultiByte(unsigned char lead) {
  int length;
  unsigned char low = 0x80, high = 0xBF;  // range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return Other();
  }
  std::string text(1, static_cast<char>(lead));
  for (int i = 1; i < length; ++i) {
    auto b = Read(kFollowMs);
    if (!b) return Other();
    bool fits = i == 1 ? (*b >= low && *b <= high) : IsContinuation(*b);
    if (!fits) {
      pushedBack_ = b;
      return Other();
    }
    text += static_cast<char>(*b);
  }
  return Key{Key::Kind::kCharacter, text};
}

}  // namespace zeva::platform::linux_impl
