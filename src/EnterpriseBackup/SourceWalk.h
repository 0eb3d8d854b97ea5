#pragma once

// The walk over a job's source that feeds the scan: a single file, or a
// folder tree depth first (all files of a folder before any of its
// subfolders; the last subfolder listed is walked first). Links (symbolic
// links, junctions, mount points) are never followed nor delivered: each one,
// and each folder or listing that cannot be read, counts one error and a log
// line, and the walk goes on.

#include <functional>
#include <string>

#include "BackupEngine/BackupEngine.h"
#include "Models/Models.h"
#include "Platform/Platform.h"

namespace zeva::EnterpriseBackup {

// "Bağlantı / junction / reparse-point güvenlik nedeniyle atlandı: " + path.
std::string LinkMessage(const std::string& path);

// Receives each source file (extended form) with what its listing said of it.
using FileSink = std::function<void(const std::string& file, const platform::FileInfo& info)>;

// Walks readJob.SourcePath. Fails (ending the run) when the source is a
// single file that is a link, or neither a file nor a folder ("Kaynak yok
// veya SMB yetkisi eksik: " + the stored path); passes on RunStopped. Walk
// errors go into result.Errors and the job's log.
void WalkSource(const BackupJob& readJob, const StopTest& stop, BackupResult& result,
                const FileSink& deliver);

}  // namespace zeva::EnterpriseBackup
