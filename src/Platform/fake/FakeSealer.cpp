/*
 * Produces and opens fake sealed blobs. Seal writes a header from the current machine number and
 * the entropy, then XORs each plain byte with a keystream byte. Unseal rebuilds the header it
 * expects and refuses a blob whose first bytes differ. Because XOR undoes itself, applying the
 * same KeyByte sequence restores the plain bytes. The machine number and counters are read under
 * the mutex, while hashing and XOR run outside it.
 */
#include "Platform/fake/FakeSealer.h"

#include <openssl/crypto.h>
#include <openssl/sha.h>

#include "Common/Error.h"

namespace zeva::platform::fake {
namespace {

// Blob: "FSL1", the machine number (4 bytes), SHA-256 of the entropy, then the
// plain bytes XOR a keystream of the machine number.
constexpr char kMagic[] = {'F', 'S', 'L', '1'};
// The magic, the machine number and the digest make 4 + 4 + 32 = 40 bytes.
constexpr size_t kHeaderSize = 4 + 4 + SHA256_DIGEST_LENGTH;
constexpr int kBadKeyState = static_cast<int>(0x8009000Bu);

void AppendHeader(std::vector<uint8_t>& out, uint32_t machine, const std::string& entropy) {
  out.insert(out.end(), kMagic, kMagic + 4);
  // Low byte first: machine 1 gives 01 00 00 00.
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(machine >> shift));
  uint8_t digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(entropy.data()), entropy.size(), digest);
  out.insert(out.end(), digest, digest + sizeof digest);
}

uint8_t KeyByte(uint32_t machine, size_t at) {
  // Takes byte at % 4 of the machine number times a fixed constant and XORs it with the low 8 bits
  // of 0x5A + at * 31; at position 1 the second term is 0x79.
  return static_cast<uint8_t>((machine * 2654435761u) >> ((at % 4) * 8)) ^
         static_cast<uint8_t>(0x5A + at * 31);
}

}  // namespace

std::vector<uint8_t> FakeSealer::Seal(const std::vector<uint8_t>& plain, const std::string& entropy) {
  uint32_t machine;
  {
    std::lock_guard lock(mutex_);
    ++sealCalls_;
    machine = machine_;
  }
  std::vector<uint8_t> blob;
  AppendHeader(blob, machine, entropy);
  for (size_t i = 0; i < plain.size(); ++i) blob.push_back(plain[i] ^ KeyByte(machine, i));
  return blob;
}

std::vector<uint8_t> FakeSealer::Unseal(const std::vector<uint8_t>& blob,
                                        const std::string& entropy) {
  uint32_t machine;
  {
    std::lock_guard lock(mutex_);
    ++unsealCalls_;
    machine = machine_;
  }
  std::vector<uint8_t> header;
  AppendHeader(header, machine, entropy);
  if (blob.size() < kHeaderSize || !std::equal(header.begin(), header.end(), blob.begin()))
    throw ZevaError(kSealRefusedText, kBadKeyState);
  std::vector<uint8_t> plain(blob.begin() + kHeaderSize, blob.end());
  for (size_t i = 0; i < plain.size(); ++i) plain[i] ^= KeyByte(machine, i);
  return plain;
}

void FakeSealer::SetMachine(uint32_t machine) {
  std::lock_guard lock(mutex_);
  machine_ = machine;
}

int FakeSealer::SealCalls() {
  std::lock_guard lock(mutex_);
  return sealCalls_;
}

int FakeSealer::UnsealCalls() {
  std::lock_guard lock(mutex_);
  return unsealCalls_;
}

}  // namespace zeva::platform::fake
