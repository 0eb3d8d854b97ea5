// Makes the administrator password verifier "<64 hex salt>:<64 hex key>" for
// the CMake cache value ZEVA_ADMIN_VERIFIER: a random 32-byte salt and the
// PBKDF2-HMAC-SHA-256 key of the password (350,000 iterations, 32 bytes).
//
//   MakeVerifier            asks for the password twice on the terminal, without echo
//   MakeVerifier --stdin    reads one line of standard input (for scripts)
//
// The password itself is never printed or stored.

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>

#include "PasswordInput.h"

namespace {

constexpr int kIterations = 350'000;
// The password prompts of the product accept at most this many characters.
constexpr size_t kMaxChars = 256;

std::string Hex(const uint8_t* data, size_t size) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < size; ++i) {
    out += digits[data[i] >> 4];
    out += digits[data[i] & 15];
  }
  return out;
}

// Why the product's prompts could never accept this password; empty when fine.
std::string Refusal(std::string_view password) {
  if (password.empty()) return "Boş şifre kabul edilmez.";
  size_t chars = 0;
  for (size_t i = 0; i < password.size();) {
    auto lead = static_cast<uint8_t>(password[i]);
    size_t length = lead < 0x80         ? 1
                    : (lead >> 5) == 6  ? 2
                    : (lead >> 4) == 14 ? 3
                    : (lead >> 3) == 30 ? 4
                                        : 0;
    if (length == 0 || i + length > password.size()) return "Şifre geçerli UTF-8 metin değil.";
    uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) {
      auto next = static_cast<uint8_t>(password[i + k]);
      if ((next & 0xC0) != 0x80) return "Şifre geçerli UTF-8 metin değil.";
      code = (code << 6) | (next & 0x3F);
    }
    if (code < 0x20 || (code >= 0x7F && code <= 0x9F)) {
      return "Şifre denetim karakteri içeremez (giriş ekranları bunları almaz).";
    }
    i += length;
    ++chars;
  }
  if (chars > kMaxChars) return "Şifre en fazla 256 karakter olabilir.";
  return "";
}

int Fail(const std::string& message) {
  std::cerr << message << "\n";
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace zeva::tools;
  std::string_view option = argc > 1 ? argv[1] : "";
  if (argc > 2 || (argc == 2 && option != "--stdin")) {
    return Fail("Kullanım: MakeVerifier [--stdin]");
  }

  std::string password;
  if (option == "--stdin") {
    std::optional<std::string> line = ReadStdinLine();
    if (!line) return Fail("Standart girişten şifre okunamadı.");
    password = std::move(*line);
  } else {
    std::optional<std::string> first = ReadHiddenLine("Yönetici şifresi: ");
    if (!first) return Fail("Terminal yok; şifreyi --stdin ile verin.");
    std::optional<std::string> second = ReadHiddenLine("Yönetici şifresi (tekrar): ");
    bool same = second && *first == *second;
    if (second) Wipe(*second);
    password = std::move(*first);
    if (!same) {
      Wipe(password);
      return Fail("Girilen şifreler aynı değil.");
    }
  }

  std::string refusal = Refusal(password);
  if (!refusal.empty()) {
    Wipe(password);
    return Fail(refusal);
  }

  std::array<uint8_t, 32> salt{};
  std::array<uint8_t, 32> key{};
  bool made = RAND_bytes(salt.data(), static_cast<int>(salt.size())) == 1 &&
              PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt.data(),
                                static_cast<int>(salt.size()), kIterations, EVP_sha256(),
                                static_cast<int>(key.size()), key.data()) == 1;
  Wipe(password);
  if (!made) return Fail("Doğrulayıcı üretilemedi (OpenSSL hatası).");
  std::cout << Hex(salt.data(), salt.size()) << ":" << Hex(key.data(), key.size()) << "\n";
  OPENSSL_cleanse(key.data(), key.size());
  return 0;
}
