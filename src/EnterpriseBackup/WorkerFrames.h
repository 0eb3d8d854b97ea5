#pragma once

// The frames a run and its share-transfer workers exchange over the worker's
// socket: one letter of kind, the payload's length (4 bytes, little-endian),
// then the payload, a row of fields each led by its own 4-byte length.
//
// To the worker: 'J' the job (jobs.xml form of one job), the account's user
// name and password (empty without one); 'F' a file and what the scan saw of
// it and its copy; 'S' stop.
// From the worker: 'R' ready, 'E' cannot work (text); 'A' the file taken,
// sent before the worker asks the server anything for it; 'B' bytes done and
// total; 'O' the file's outcome; 'X' stopped before the file's end; 'Z' a
// failure outside the file's own handling (text): the parent does that file
// itself.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "EnterpriseBackup/FileTransfer.h"

namespace zeva::EnterpriseBackup::frames {

// Frames larger than this are refused as damage.
constexpr uint32_t kMaxPayload = 64 * 1024 * 1024;

struct Frame {
  char kind = 0;
  std::vector<std::string> fields;
  ~Frame();  // the fields may hold a password: wiped
};

// The bytes of one frame.
std::string Encode(char kind, const std::vector<std::string>& fields);

// Bytes arrive in pieces: whole frames come out as soon as they are in.
class Decoder {
 public:
  ~Decoder();
  void Add(const std::string& bytes);
  // The next whole frame; nothing while it is incomplete. ZevaError on damage.
  std::optional<Frame> Next();

 private:
  std::string pending_;
};

std::vector<std::string> FromScanned(const std::string& file, const ScannedFile& scanned);
// ZevaError when the fields do not make a file.
ScannedFile ToScanned(const std::vector<std::string>& fields, std::string& file);
std::vector<std::string> FromOutcome(const FileOutcome& outcome);
FileOutcome ToOutcome(const std::vector<std::string>& fields);

}  // namespace zeva::EnterpriseBackup::frames
