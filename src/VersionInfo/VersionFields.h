#pragma once

// The fields of the version block, shared by VersionInfo::Current() and the
// section text that VersionSection.inc places into each executable, so that
// what a program reports and what its file carries cannot drift apart.

#define ZEVA_VERSION_TITLE "Zeva Bilgisayar Yedekleme"
#define ZEVA_VERSION_DESCRIPTION "Windows Server ve Hyper-V yedekleme ve geri yükleme"
#define ZEVA_VERSION_COMPANY "Zeva Bilgisayar"
#define ZEVA_VERSION_PRODUCT "Zeva Bilgisayar Yedekleme"
#define ZEVA_VERSION_NUMBER "2.1.5.0"
#define ZEVA_VERSION_FILE_NUMBER "2.1.5.0"

// The section text: "key=value" lines in the order of VersionBlock.
#define ZEVA_VERSION_SECTION_TEXT                    \
  "Title=" ZEVA_VERSION_TITLE "\n"                   \
  "Description=" ZEVA_VERSION_DESCRIPTION "\n"       \
  "Company=" ZEVA_VERSION_COMPANY "\n"               \
  "Product=" ZEVA_VERSION_PRODUCT "\n"               \
  "Version=" ZEVA_VERSION_NUMBER "\n"                \
  "FileVersion=" ZEVA_VERSION_FILE_NUMBER "\n"
