/*
 * Turns the messages between a run and its share-transfer workers into bytes and back. Encode
 * writes the kind letter, the payload length and each field with its own length, and Decoder
 * gathers arriving bytes and yields a Frame only once its whole payload is in, throwing the shared
 * damage error on bad lengths. The From/To pairs turn a scanned file or a file outcome into a row
 * of text fields and back. Decoder's buffer, and each Frame's fields, are wiped because they may
 * carry a password.
 */
#include "EnterpriseBackup/WorkerFrames.h"

#include <algorithm>
#include <stdexcept>

#include "Common/Error.h"
#include "NetworkCredentials/ShareCredentials.h"

namespace zeva::EnterpriseBackup::frames {
namespace {

// Lowest byte first: a length of 300 is written as 2C 01 00 00.
void PutLength(std::string& out, size_t length) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((length >> (8 * i)) & 0xFF));
}

// The caller must have checked that four bytes exist at `at`.
uint32_t GetLength(const std::string& in, size_t at) {
  uint32_t length = 0;
  for (int i = 0; i < 4; ++i)
    length |= static_cast<uint32_t>(static_cast<unsigned char>(in[at + i])) << (8 * i);
  return length;
}

// One error object, thrown as a copy for every kind of damage.
const ZevaError kDamaged("Aktarım işlemiyle alışverişte bozuk veri.");

// Four '0'/'1' characters in the order exists, directory, link, special; a plain existing file
// gives "1000".
std::string Flags(const platform::FileInfo& info) {
  std::string flags;
  flags += info.exists ? '1' : '0';
  flags += info.isDirectory ? '1' : '0';
  flags += info.isLink ? '1' : '0';
  flags += info.isSpecial ? '1' : '0';
  return flags;
}

// The whole text must be the number: "12x" or an empty field is damage, and stoll's
// invalid_argument and out_of_range (both logic_error) also become damage.
int64_t Number(const std::string& text) {
  try {
    size_t used = 0;
    const long long value = std::stoll(text, &used);
    if (used != text.size()) throw kDamaged;
    return value;
  } catch (const std::logic_error&) {
    throw kDamaged;
  }
}

platform::FileInfo Info(const std::string& flags, const std::string& size,
                        const std::string& time) {
  if (flags.size() != 4) throw kDamaged;
  platform::FileInfo info;
  info.exists = flags[0] == '1';
  info.isDirectory = flags[1] == '1';
  info.isLink = flags[2] == '1';
  info.isSpecial = flags[3] == '1';
  info.size = Number(size);
  info.lastWriteUtc = Number(time);
  return info;
}

}  // namespace

Frame::~Frame() {
  for (std::string& field : fields) WipeSecret(field);
}

// Each field counts its 4-byte prefix: fields "ab" and "" give a length of 10 and 15 bytes in all.
std::string Encode(char kind, const std::vector<std::string>& fields) {
  size_t length = 0;
  for (const std::string& field : fields) length += 4 + field.size();
  std::string out;
  out.reserve(5 + length);
  out.push_back(kind);
  PutLength(out, length);
  for (const std::string& field : fields) {
    PutLength(out, field.size());
    out += field;
  }
  return out;
}

Decoder::~Decoder() { WipeSecret(pending_); }

void Decoder::Add(const std::string& bytes) { pending_ += bytes; }

std::optional<Frame> Decoder::Next() {
  if (pending_.size() < 5) return std::nullopt;
  const uint32_t length = GetLength(pending_, 1);
  // Checked before waiting, so a damaged header fails at once instead of waiting for up to 4 GiB.
  if (length > kMaxPayload) throw kDamaged;
  if (pending_.size() < 5 + static_cast<size_t>(length)) return std::nullopt;
  Frame frame;
  frame.kind = pending_[0];
  size_t at = 5;
  const size_t end = 5 + static_cast<size_t>(length);
  while (at < end) {
    if (end - at < 4) throw kDamaged;
    const uint32_t size = GetLength(pending_, at);
    at += 4;
    // A field whose length runs past the frame's end is damage.
    if (size > end - at) throw kDamaged;
    frame.fields.emplace_back(pending_, at, size);
    at += size;
  }
  // The consumed bytes may hold a password: overwritten before they go.
  std::fill(pending_.begin(), pending_.begin() + static_cast<ptrdiff_t>(end), '\0');
  pending_.erase(0, end);
  return frame;
}

std::vector<std::string> FromScanned(const std::string& file, const ScannedFile& scanned) {
  return {file,
          Flags(scanned.source),
          std::to_string(scanned.source.size),
          std::to_string(scanned.source.lastWriteUtc),
          Flags(scanned.copy),
          std::to_string(scanned.copy.size),
          std::to_string(scanned.copy.lastWriteUtc)};
}

ScannedFile ToScanned(const std::vector<std::string>& fields, std::string& file) {
  if (fields.size() != 7) throw kDamaged;
  file = fields[0];
  return ScannedFile{Info(fields[1], fields[2], fields[3]), Info(fields[4], fields[5], fields[6])};
}

std::vector<std::string> FromOutcome(const FileOutcome& outcome) {
  return {outcome.relative, outcome.digest ? "1" : "0", outcome.digest.value_or(std::string()),
          outcome.errorClass, outcome.errorMessage};
}

FileOutcome ToOutcome(const std::vector<std::string>& fields) {
  // With flag "1" the digest is set even when field 2 is empty; with "0" field 2 is ignored.
  if (fields.size() != 5 || (fields[1] != "0" && fields[1] != "1")) throw kDamaged;
  FileOutcome outcome;
  outcome.relative = fields[0];
  if (fields[1] == "1") outcome.digest = fields[2];
  outcome.errorClass = fields[3];
  outcome.errorMessage = fields[4];
  return outcome;
}

}  // namespace zeva::EnterpriseBackup::frames
