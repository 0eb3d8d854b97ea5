#pragma once

// Run-now requests: the one channel from the management window into the
// service.
//
// A request is a file in Paths::Requests() named <GUID>.request (32 lowercase
// hexadecimal digits) whose whole content is a job id, UTF-8 without
// byte-order mark or line end. It is written under <GUID>.tmp and then renamed,
// so a reader that takes only "*.request" never sees half a request; a .tmp
// file that never got its final name is left alone by everyone.

#include <cstddef>
#include <string>
#include <vector>

namespace zeva::RunNowRequests {

inline constexpr const char* kRequestExtension = ".request";
inline constexpr const char* kTempExtension = ".tmp";
// A job id with some blanks around it fits many times over.
inline constexpr size_t kMaxRequestBytes = 4096;

// Writes a request for `jobId` and returns the path of the .request file.
// ZevaError when it cannot be written; a .tmp file left by a failed rename
// stays where it is.
std::string Write(const std::string& jobId);

// Paths of the waiting requests in the order the folder listing gives them:
// files whose name ends in ".request", ignoring letter case; links are never
// requests. ZevaError when the folder cannot be listed.
std::vector<std::string> Pending();

// Reads the request at `path`, deletes it and returns its text with leading
// and trailing white space removed. ZevaError when reading or deleting fails.
// Only a regular file of at most kMaxRequestBytes is read; anything else (a
// link, a FIFO, a device, a larger file) is never opened for reading or
// waited on: it is deleted unread and fails with kCantAccessFile.
std::string Take(const std::string& path);

}  // namespace zeva::RunNowRequests
