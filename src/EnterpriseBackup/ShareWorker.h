#pragma once

// Share-transfer workers: processes of this program, each with its own SMB
// client, that do the complete work of one file at a time (attempts, resume,
// verification before replace, versions, commit) for a run on a share, so
// that several files are in flight although one SMB client serves one call
// at a time. The run's own thread still counts and reports in walk order.
//
// A worker takes its work only from the socket its parent holds and acts
// with the rights its parent gave it; it is told the job and the job's share
// account over that socket, never on its command line.

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "BackupEngine/BackupEngine.h"
#include "EnterpriseBackup/FileTransfer.h"
#include "EnterpriseBackup/SourceScan.h"
#include "EnterpriseBackup/WorkerFrames.h"
#include "Models/Models.h"
#include "Platform/WorkerProcess.h"

namespace zeva::EnterpriseBackup {

// The option that starts the worker mode of the programs that run backups.
inline constexpr const char* kShareWorkerOption = "--share-transfer-worker";

// The worker mode: serves its parent until the parent closes the socket.
// Refuses at once (exit code 2) when its input is a terminal.
int ServeShareTransfers();

// One worker as the parent's thread that feeds it sees it.
class ShareWorker {
 public:
  enum class Result {
    kDone,     // the outcome is the file's
    kStopped,  // the run's stop reached the worker before the file's end
    kLost,     // the worker cannot go on, and nothing of this file is still on its way to the
               // server: the file is to be done again here
    kDied,     // the worker ended after it began the file: a request it sent may still be
               // carried out by the server, so the file must not be done again in this run
  };

  explicit ShareWorker(std::unique_ptr<platform::ChildProcess> child) : child_(std::move(child)) {}

  // Waits (until `deadline`; a stop ends the wait) for the worker to tell
  // that it reached the job's shares.
  bool AwaitReady(std::chrono::steady_clock::time_point deadline, const StopTest& stop);
  // Hands the worker one file and waits for its end; the worker's byte
  // progress goes to `bytes`. A stop is passed on, and the worker is then
  // waited for as the run waits for its own transfer: a worker killed in the
  // middle of a commit would leave renames the server may still carry out
  // after the next run has looked at the target.
  Result Transfer(const std::string& file, const ScannedFile& scanned, const StopTest& stop,
                  ByteProgress& bytes, FileOutcome& outcome);

  // How long the workers of a run together may take to reach the shares.
  static constexpr int kReadyWaitMs = 20000;

 private:
  // The next frame; kind 0 when none came within `timeoutMs`; nothing when
  // the worker is gone or sent damage.
  std::optional<frames::Frame> Receive(int timeoutMs);

  std::unique_ptr<platform::ChildProcess> child_;
  frames::Decoder decoder_;
};

// Up to the platform's number of workers for a run of `readJob` that reaches
// a share, each ready; none when the run is not on a share, has fewer than
// two files to transfer, or no worker can start (the run then handles its
// files in turn). Each worker's bandwidth is the job's limit divided among
// the workers and this process, so that together they never exceed it.
std::vector<std::unique_ptr<ShareWorker>> StartShareWorkers(const BackupJob& readJob,
                                                            const SourceList& list,
                                                            const StopTest& stop);

}  // namespace zeva::EnterpriseBackup
