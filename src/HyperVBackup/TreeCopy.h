#pragma once

// The restartable tree copy of the Hyper-V programs, through the product's
// file layer so that share targets work: every subfolder (empty ones too),
// file data and last-write times, links skipped (no loop is ever followed),
// two retries of a failed file five seconds apart, and a file whose copy was
// cut short is continued from where it stopped. A file already present with
// the same size and time is left as it is.

#include <string>

#include "HyperVBackup/Output.h"

namespace zeva::hyperv {

struct TreeCopyOptions {
  int retries = 2;
  int waitMs = 5000;
};

// Copy result in the copy tool's terms: 0 nothing copied, 1 files copied,
// 8 or more some file or folder failed after its retries, 16 the source
// could not be read at all. Failures print their lines on `out`.
int CopyTree(const std::string& from, const std::string& to, Output& out,
             const TreeCopyOptions& options = {});
// Invoke-Robocopy: creates `to`, copies, and fails with
// "Robocopy aktarım hatası (kod N)." for a result of 8 or more.
void Transfer(const std::string& from, const std::string& to, Output& out,
              const TreeCopyOptions& options = {});

}  // namespace zeva::hyperv
