#pragma once

// File operations the engine composes from the platform: digests, copies that
// never overwrite, removal of a whole folder. Paths in Windows form.

#include <cstdint>
#include <functional>
#include <string>

namespace zeva::FileOps {

constexpr size_t kBufferSize = 1 << 20;  // copying, hashing and comparing

// SHA-256 of the whole file as 64 uppercase hexadecimal digits, read with
// full sharing. `checkpoint`, when given, runs before every chunk (stop tests).
std::string Sha256File(const std::string& path, const std::function<void()>& checkpoint = {});
// SHA-256 of bytes as 64 lowercase hexadecimal digits (names and keys).
std::string Sha256Hex(const std::string& bytes);

// Copies `from` to the new file `to`; fails (kFileExists) when `to` exists.
// The copy is flushed before it is closed.
void CopyNoOverwrite(const std::string& from, const std::string& to);

// Deletes `folder` with everything below it; links are removed, never followed.
void DeleteTree(const std::string& folder);

// Reads a small text file whole, drops a UTF-8 byte-order mark.
std::string ReadText(const std::string& path);

}  // namespace zeva::FileOps
