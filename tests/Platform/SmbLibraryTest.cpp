// libsmbclient is opened at the first share call of a process, never before:
// the programs start without it, and local files never need it.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>

#include "Common/Error.h"
#include "Platform/linux/LinuxFileSystem.h"
#include "Platform/linux/SmbLibrary.h"
#include "TempFolder.h"

namespace zeva::platform::linux_impl {
namespace {

using testing::TempFolder;

bool SmbLibraryMapped() {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    if (line.find("libsmbclient.so") != std::string::npos) return true;
  }
  return false;
}

ZevaError ErrorOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const ZevaError& e) {
    return e;
  }
  return ZevaError("hata yok");
}

// The one case of this program that opens the library: it starts in a
// process that has not.
TEST(SmbLibraryTest, OpenedByTheFirstShareCallAndNotByLocalFiles) {
  ASSERT_FALSE(SmbLibraryMapped()) << "libsmbclient was loaded with the program";

  TempFolder temp;
  LinuxFileSystem files;
  files.CreateDirectories(temp.Win(R"(Belgeler\2024)"));
  auto file = files.CreateNew(temp.Win(R"(Belgeler\2024\fatura.txt)"));
  file->Write("tutar");
  file->Close();
  files.AppendExclusive(temp.Win(R"(Belgeler\günlük.log)"), "satır\r\n");
  files.Rename(temp.Win(R"(Belgeler\2024\fatura.txt)"), temp.Win(R"(Belgeler\fatura.txt)"));
  EXPECT_EQ(files.ReadAll(temp.Win(R"(Belgeler\fatura.txt)")), "tutar");
  EXPECT_EQ(files.List(temp.Win("Belgeler")).size(), 3u);
  EXPECT_TRUE(files.Stat(temp.Win("Belgeler")).isDirectory);
  files.FreeSpace(temp.Win("Belgeler"));
  files.Delete(temp.Win(R"(Belgeler\fatura.txt)"));
  // A UNC path refused for its form is turned away before the client.
  EXPECT_EQ(ErrorOf([&] { files.Stat(R"(\\sunucu adı\paylaşım\a.txt)"); }).code(),
            winerr::kInvalidName);
  EXPECT_FALSE(SmbLibraryMapped());

  // No share "yok" anywhere, and normally nothing listening on 127.0.0.2 (the
  // test server takes 127.0.0.1 only), so the call fails at once; the library
  // was opened for it all the same.
  ZevaError shareError = ErrorOf([&] { files.Stat(R"(\\127.0.0.2\yok\a.txt)"); });
  EXPECT_NE(shareError.code(), winerr::kNone);
  EXPECT_EQ(std::string(shareError.what()).find("kitaplığı yüklenemedi"), std::string::npos)
      << shareError.what();
  EXPECT_TRUE(SmbLibraryMapped());
}

// A machine without the library, or with one lacking a function the client
// calls, reports a share that cannot be reached, naming the library; the
// process goes on without it.
TEST(SmbLibraryTest, AMissingLibraryOrFunctionIsAnUnreachableShare) {
  ZevaError missingLibrary = ErrorOf([] { LoadSmbFunctions("libzeva-yok.so.0"); });
  EXPECT_EQ(missingLibrary.code(), winerr::kBadNetPath);
  EXPECT_NE(std::string(missingLibrary.what())
                .find("SMB istemci kitaplığı yüklenemedi (libzeva-yok.so.0): "),
            std::string::npos)
      << missingLibrary.what();

  ZevaError missingFunction = ErrorOf([] { LoadSmbFunctions("libc.so.6"); });
  EXPECT_EQ(missingFunction.code(), winerr::kBadNetPath);
  EXPECT_NE(std::string(missingFunction.what()).find("(libc.so.6): "), std::string::npos)
      << missingFunction.what();
  EXPECT_NE(std::string(missingFunction.what()).find("smbc_new_context"), std::string::npos)
      << missingFunction.what();
}

}  // namespace
}  // namespace zeva::platform::linux_impl
