#pragma once

// Small texts the Hyper-V programs share: their encoded arguments, the forms
// of ids and times they write, and what counts as a VM configuration file or
// a virtual disk.

#include <string>
#include <string_view>

#include "Common/Time.h"

namespace zeva::hyperv {

// The UTF-8 text of a Base64 argument; empty or whitespace-only values give
// the empty text. Text that is not Base64 fails.
std::string DecodeArgument(const std::string& encoded);

// "2026-12-16T07:58:10.1234567Z": always seven fraction digits.
std::string IsoUtcSevenDigits(Ticks utc);
// "20261216T075810Z"
std::string CompactUtc(Ticks utc);

// "HH:mm:ss | text", the form of a window's output line.
std::string StampedLine(int hour, int minute, int second, const std::string& text);

// "11111111-2222-..." -> 32 lowercase hexadecimal digits.
std::string GuidDigits(const std::string& hyphenated);
std::string Lowercase(std::string s);

// .vhd, .vhdx, .avhdx, ignoring case.
bool IsVirtualDisk(std::string_view path);
// .vmcx or .xml in a folder whose path holds "Virtual Machines", ignoring case.
bool IsConfigurationFile(std::string_view path);

}  // namespace zeva::hyperv
