/*
 * Builds Setup programs for the tests and runs them. WriteArchive writes a ZIP with libzip, and
 * PatchFile then edits its raw bytes. MakeSetup appends the ZIP and an encoded trailer to the
 * built bootstrapper. RunSetup spawns the result with a controlled environment and returns its
 * exit status and standard error. ReadFile, WriteFile and ListFolder are the plain file access
 * that these helpers and the tests share.
 */
#include "Setup/SetupArchive.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "bootstrap/Payload.h"

extern char** environ;

namespace zeva::setup::testing {

void WriteArchive(const std::string& path, const std::vector<ArchiveEntry>& entries) {
  int code = 0;
  // ZIP_EXCL makes zip_open fail on an existing file, so the old archive is removed first and each
  // call starts from an empty one.
  std::filesystem::remove(path);
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_EXCL, &code);
  if (archive == nullptr) throw std::runtime_error("zip_open " + path);
  for (const ArchiveEntry& entry : entries) {
    zip_int64_t index;
    if (entry.directory) {
      index = zip_dir_add(archive, entry.name.c_str(), ZIP_FL_ENC_UTF_8);
    } else {
      // libzip reads the buffer at zip_close: keep a copy alive until then.
      char* copy = static_cast<char*>(std::malloc(entry.content.size() + 1));
      std::memcpy(copy, entry.content.data(), entry.content.size());
      zip_source_t* source = zip_source_buffer(archive, copy, entry.content.size(), 1);
      index = zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8);
      // A source the archive did not take is freed here, and with it the copy.
      if (index < 0) zip_source_free(source);
    }
    if (index < 0) throw std::runtime_error("zip add " + entry.name + ": " + zip_strerror(archive));
    auto i = static_cast<zip_uint64_t>(index);
    zip_set_file_compression(archive, i, entry.stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
    // The upper 16 bits of the external attributes hold a Unix st_mode: file type plus
    // permissions. For example, 0100755 << 16 marks a regular executable file and 040700 a
    // directory.
    zip_uint32_t mode = entry.directory ? 040700 : (entry.executable ? 0100755 : 0100644);
    zip_file_set_external_attributes(archive, i, 0, ZIP_OPSYS_UNIX, mode << 16);
  }
  // The file is written only here, and this is also when libzip reads the buffered sources.
  if (zip_close(archive) != 0) throw std::runtime_error("zip_close " + path);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

// Every match is replaced, so a name stored in both the local header and the central directory
// changes in both. Throwing when nothing matches makes a marker that is absent from the bytes, for
// example inside compressed data, fail loudly instead of leaving the file unchanged.
void PatchFile(const std::string& path, const std::string& from, const std::string& to) {
  if (from.size() != to.size()) throw std::runtime_error("PatchFile needs equal lengths");
  std::string bytes = ReadFile(path);
  size_t found = 0;
  for (size_t at = bytes.find(from); at != std::string::npos; at = bytes.find(from, at + 1)) {
    bytes.replace(at, from.size(), to);
    ++found;
  }
  if (found == 0) throw std::runtime_error("nothing to patch in " + path);
  WriteFile(path, bytes);
}

void MakeSetup(const std::string& archivePath, const std::string& setupPath) {
  std::string payload = ReadFile(archivePath);
  // Layout: bootstrapper bytes, then the ZIP bytes, then the trailer that encodes the ZIP's size.
  WriteFile(setupPath, ReadFile(std::string(ZEVA_BIN_DIR) + "/Setup") + payload +
                           EncodeTrailer(payload.size()));
  // Owner read, write and execute, so posix_spawn can start the file.
  std::filesystem::permissions(setupPath, std::filesystem::perms::owner_all);
}

SetupRun RunSetup(const std::string& setupPath, const std::string& tempFolder,
                  const std::vector<std::string>& extraEnv) {
  std::vector<std::string> env;
  // The inherited environment is kept except TMPDIR and the display variables, so tempFolder is
  // the only TMPDIR and the Setup finds no display.
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry = *e;
    std::string name = entry.substr(0, entry.find('='));
    if (name == "TMPDIR" || name == "DISPLAY" || name == "WAYLAND_DISPLAY" ||
        name == "QT_QPA_PLATFORM") {
      continue;
    }
    env.push_back(entry);
  }
  env.push_back("TMPDIR=" + tempFolder);
  env.insert(env.end(), extraEnv.begin(), extraEnv.end());
  std::vector<char*> envp;
  // envp points into the strings of env, so env must stay unchanged until posix_spawn has
  // returned.
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  // Standard error goes to a file beside the temporary folder, not inside it, so the folder's
  // emptiness check is not disturbed. The file is removed once it has been read.
  std::string errPath = tempFolder + ".stderr";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::string program = setupPath;
  char* argv[] = {program.data(), nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data()) != 0) {
    throw std::runtime_error("spawn " + program);
  }
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  waitpid(pid, &status, 0);
  SetupRun run;
  // A death by signal maps to 128 plus the signal number, so SIGKILL (9) gives 137.
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.errorText = ReadFile(errPath);
  std::filesystem::remove(errPath);
  return run;
}

std::vector<std::string> ListFolder(const std::string& folder) {
  std::vector<std::string> names;
  // directory_iterator throws if the folder does not exist.
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace zeva::setup::testing
