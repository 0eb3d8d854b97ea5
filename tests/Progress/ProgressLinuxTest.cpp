// The progress file on the real Linux file layer, in a temporary ProgramData.

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "LiveProgress/LiveProgress.h"

namespace zeva {
namespace {

namespace fs = std::filesystem;

class ProgressLinuxTest : public ::testing::Test {
 protected:
  // ProgramData is set for the whole process, so the file layer places its folder under this
  // temporary directory.
  ProgressLinuxTest() {
    std::string pattern = (fs::temp_directory_path() / "zeva-progress-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
    programData = pattern;
    ::setenv("ProgramData", programData.c_str(), 1);
  }
  // The variable is unset before the folder is removed, so a later test cannot pick up a path that
  // no longer exists.
  ~ProgressLinuxTest() override {
    ::unsetenv("ProgramData");
    fs::remove_all(programData);
  }

  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
    return names;
  }
  std::string Content() {
    std::ifstream in(folder / "3f2504e04f8941d39a0c0305e82c3301.xml", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  fs::path programData;
  fs::path folder;
};

TEST_F(ProgressLinuxTest, RunWritesOneFileNamedByTheCanonicalIdAndReplacesIt) {
  // folder is set in the test body, before Names and Content are called, because both of them read
  // it.
  folder = programData / "ZevaBilgisayarYedekleme" / "Progress";
  // An upper-case id with hyphens still names a file with the lower-case, unhyphenated form.
  LiveProgress progress("3F2504E0-4F89-41D3-9A0C-0305E82C3301");
  progress.Phase = kPhaseScanning;
  progress.Publish(true);
  EXPECT_EQ(std::vector<std::string>{"3f2504e04f8941d39a0c0305e82c3301.xml"}, Names());
  EXPECT_NE(std::string::npos, Content().find("<Running>true</Running>"));
  EXPECT_TRUE(ProgressStore::Recent(ProgressStore::Read("3f2504e04f8941d39a0c0305e82c3301")));

  progress.Phase = kPhaseDone;
  progress.Running = false;
  progress.Copied = 12;
  progress.Publish(true);
  EXPECT_EQ(std::vector<std::string>{"3f2504e04f8941d39a0c0305e82c3301.xml"}, Names());
  // A hyphenated lower-case id reads the same file.
  const auto read = ProgressStore::Read("3f2504e0-4f89-41d3-9a0c-0305e82c3301");
  ASSERT_TRUE(read);
  EXPECT_EQ("Tamamlandı", read->Phase);
  EXPECT_EQ(12, read->Copied);
  EXPECT_FALSE(ProgressStore::Recent(read));

  // The file is overwritten with an unfinished document, which must read as nothing instead of
  // throwing.
  std::ofstream(folder / "3f2504e04f8941d39a0c0305e82c3301.xml", std::ios::trunc) << "<Progress";
  EXPECT_FALSE(ProgressStore::Read("3f2504e04f8941d39a0c0305e82c3301"));
}

}  // namespace
}  // namespace zeva
