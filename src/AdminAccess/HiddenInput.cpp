/*
 * Reads keys until Enter, editing the SecretText for each key; every key's bytes, including the
 * final Enter, are wiped before the next read or the return.
 */
#include "AdminAccess/HiddenInput.h"

#include <openssl/crypto.h>

namespace zeva {

void ReadHiddenText(platform::KeyReader& keys, SecretText& typed) {
  for (;;) {
    platform::Key key = keys.ReadKey();
    bool enter = key.kind == platform::Key::Kind::kEnter;
    if (key.kind == platform::Key::Kind::kBackspace) {
      typed.RemoveLast();
    } else if (key.kind == platform::Key::Kind::kCharacter) {
      typed.AppendIfPrintable(key.text);
    }
    OPENSSL_cleanse(key.text.data(), key.text.size());
    if (enter) return;
  }
}

}  // namespace zeva
