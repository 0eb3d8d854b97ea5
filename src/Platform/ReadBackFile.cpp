// The default read-back of a new file: closed after writing, opened again.
#include <memory>
#include <string>

#include "Platform/Platform.h"

namespace zeva::platform {
namespace {

// Writes through one CreateNew handle; ReadBack closes it and opens the path again with OpenRead,
// so every read is answered by the volume, not by the bytes just written.
class ReopeningReadBackFile : public ReadBackFile {
 public:
  // CreateNew runs here, so a path that already exists fails at construction.
  ReopeningReadBackFile(FileSystem& files, std::string path)
      : files_(files), path_(std::move(path)), writer_(files_.CreateNew(path_)) {}

  void Write(const void* data, size_t size) override { Writer().Write(data, size); }
  void Flush() override { Writer().Flush(); }
  void Close() override {
    if (writer_) writer_->Close();
    writer_.reset();
    reader_.reset();
  }

  // A second call fails with kInvalidHandle, because the first one reset writer_.
  ReadableFile& ReadBack() override {
    Writer().Close();
    writer_.reset();
    reader_ = files_.OpenRead(path_);
    return *reader_;
  }

  void CloseWithLastWriteTime(Ticks utc) override {
    Close();
    files_.SetLastWriteTime(path_, utc);
  }

 private:
  // writer_ is null after ReadBack or Close, so a later Write or Flush fails with kInvalidHandle.
  WritableFile& Writer() {
    if (!writer_) ThrowSystemError(winerr::kInvalidHandle, path_);
    return *writer_;
  }

  FileSystem& files_;
  const std::string path_;
  std::unique_ptr<WritableFile> writer_;
  std::unique_ptr<ReadableFile> reader_;
};

}  // namespace

std::unique_ptr<ReadBackFile> FileSystem::CreateNewToReadBack(const std::string& path) {
  return std::make_unique<ReopeningReadBackFile>(*this, path);
}

}  // namespace zeva::platform
