// The version block read from an executable file (setup and the tests read
// it from the installed program without running it). The bytes are the file,
// read through the platform; the ELF walk must stay inside them, and what it
// finds must be whole lines of the section.

#include "Common/Error.h"
#include "FuzzSupport.h"
#include "VersionInfo/VersionInfo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zeva;
  const std::string path = "C:\\Program Files\\ZevaBilgisayarYedekleme\\ZevaBilgisayarYedekleme";
  fuzz::Env().files.PutFile(path, fuzz::Bytes(data, size));
  const std::optional<VersionInfo::VersionBlock> block = VersionInfo::ReadFromExecutable(path);
  if (!block) return 0;
  for (const std::string* field : {&block->Title, &block->Description, &block->Company,
                                   &block->Product, &block->Version, &block->FileVersion}) {
    fuzz::Check(field->find('\n') == std::string::npos && field->find('\0') == std::string::npos,
                "a version field holds more than one line of the section", *field);
  }
  return 0;
}
