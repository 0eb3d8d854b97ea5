#pragma once

// The walk over a job's source that feeds the scan: a single file, or a
// folder tree depth first (all files of a folder before any of its
// subfolders; the last subfolder listed is walked first). Links (symbolic
// links, junctions, mount points) are never followed nor delivered: each one,
// and each folder or listing that cannot be read, counts one error and a log
// line, and the walk goes on. Entries that cannot be backed up as they stand
// are left out too, each refused on its own while the walk goes on: a name
// Windows cannot hold as one name (so a name never climbs out of its folder),
// and a FIFO, socket or device (never opened, so a run never blocks on one).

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

// Why a listed name is left out: it holds a backslash, or reads as a drive
// or as "." / ".." (for a file, and for a folder with all it holds).
extern const char* const kInvalidFileNameMessage;
extern const char* const kInvalidFolderNameMessage;
// Why a FIFO, socket or device is left out.
extern const char* const kSpecialFileMessage;

// Receives each file or folder (extended form) that the walk leaves out
// because it cannot be backed up, with the reason; the receiver counts it.
using RefusalSink = std::function<void(const std::string& path, const std::string& message)>;

// Walks readJob.SourcePath. Fails (ending the run) when the source is a
// single file that is a link or a FIFO, socket or device, or neither a file
// nor a folder ("Kaynak yok veya SMB yetkisi eksik: " + the stored path);
// passes on RunStopped. Walk errors go into result.Errors and the job's log;
// so do refusals when no `refuse` is given.
void WalkSource(const BackupJob& readJob, const StopTest& stop, BackupResult& result,
                const FileSink& deliver, const RefusalSink& refuse = {});

}  // namespace zeva::EnterpriseBackup
