#pragma once

// Test archives and Setup programs: ZIP files made with libzip, appended to
// the real bootstrapper, and a run of the result with its error text.

#include <string>
#include <vector>

namespace zeva::setup::testing {

struct ArchiveEntry {
  std::string name;
  std::string content;
  bool executable = false;
  bool stored = false;  // no compression: the bytes stand in the file as given
  bool directory = false;
};

// Writes a ZIP archive of `entries` in this order to `path`.
void WriteArchive(const std::string& path, const std::vector<ArchiveEntry>& entries);

// Replaces every occurrence of `from` in the file by `to` (same length):
// duplicate names, damaged bytes.
void PatchFile(const std::string& path, const std::string& from, const std::string& to);

// A Setup program at `setupPath`: the built bootstrapper with the archive
// at `archivePath` and its trailer appended.
void MakeSetup(const std::string& archivePath, const std::string& setupPath);

struct SetupRun {
  int exitCode = -1;
  std::string errorText;  // standard error (the box's text without a display)
};

// Runs `setupPath` with TMPDIR=`tempFolder`, no display, and `extraEnv`
// ("NAME=value") added.
SetupRun RunSetup(const std::string& setupPath, const std::string& tempFolder,
                  const std::vector<std::string>& extraEnv = {});

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& content);
// Names of the entries of `folder` (not recursive), sorted.
std::vector<std::string> ListFolder(const std::string& folder);

}  // namespace zeva::setup::testing
