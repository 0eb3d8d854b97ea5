#pragma once

// Reading a password from the terminal's keys, without echo, into a
// SecretText: Enter ends it, Backspace removes the last whole character,
// printable characters are appended up to the text's limit, everything else
// is ignored. Each key's bytes are wiped once read.

#include "AdminAccess/SecretText.h"
#include "Platform/Platform.h"

namespace zeva {

void ReadHiddenText(platform::KeyReader& keys, SecretText& typed);

}  // namespace zeva
