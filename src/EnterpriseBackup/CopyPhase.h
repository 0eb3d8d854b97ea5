#pragma once

// The copy phase of a run: every file of the work list handled, counted and
// reported in walk order.
//
// Where the storage gains from it (local disks), a few transfers run at once
// on worker threads, so that one file's disk sync overlaps the next file's
// reading; this thread then writes the report rows and log lines in walk
// order, keeps the live progress and waits. Files the scan has already found
// unchanged never reach a worker. Two files whose destinations differ only in
// case never run at once (they share work files). Otherwise, and always on a
// share, each file is handled in turn on this thread.
//
// A stop, or a failure that ends the run, lets no new transfer start; the
// ones in flight end at their next stop check (their ".part" stays for the
// next run), and those that had already committed are still counted and
// reported before the run ends.

#include <cstddef>

#include "BackupEngine/BackupEngine.h"
#include "EnterpriseBackup/RunReport.h"
#include "EnterpriseBackup/SourceScan.h"
#include "LiveProgress/LiveProgress.h"
#include "Models/Models.h"

namespace zeva::EnterpriseBackup {

// Copied, Skipped and Errors of the result into the progress record.
void CopyCounters(const BackupResult& result, LiveProgress& progress);

// How many transfers a run of the job keeps in flight: the smaller of what
// its source and its target take, at least 1.
int TransfersInFlight(const BackupJob& readJob);

// Handles every file of `list`, then removes the work files no later run
// needs (RemoveStrayWorkFiles). Passes on RunStopped and the failures that end
// the run (a file that cannot be mapped, a report row that cannot be written).
void CopyFiles(const BackupJob& readJob, const SourceList& list, const StopTest& stop,
               BackupResult& result, RunReport& report, LiveProgress& progress);

}  // namespace zeva::EnterpriseBackup
