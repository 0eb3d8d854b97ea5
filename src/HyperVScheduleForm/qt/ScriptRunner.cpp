/*
 * Runs one QProcess at a time and turns its output into line signals. Standard output and error
 * are split into lines as data arrives, and error lines pass through errorLine. A result line or
 * the start-failure lines end the run with finished.
 */
#include "HyperVScheduleForm/qt/ScriptRunner.h"

namespace zeva::hyperv {

ScriptRunner::ScriptRunner(Texts texts, QObject* parent) : QObject(parent), texts_(std::move(texts)) {}

void ScriptRunner::Start(const QString& program, const QStringList& arguments, const std::string& input) {
  running_ = true;
  process_ = new QProcess(this);
  pending_[0].clear();
  pending_[1].clear();
  connect(process_, &QProcess::readyReadStandardOutput, this,
          [this] { Drain(QProcess::StandardOutput, false); });
  connect(process_, &QProcess::readyReadStandardError, this, [this] { Drain(QProcess::StandardError, false); });
  connect(process_, &QProcess::finished, this, [this](int code, QProcess::ExitStatus status) {
    Drain(QProcess::StandardOutput, true);
    Drain(QProcess::StandardError, true);
    End({texts_.resultLine(status == QProcess::NormalExit ? code : -1)});
  });
  connect(process_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
    if (error == QProcess::FailedToStart) End(texts_.startFailed(process_->errorString().toStdString()));
  });
  process_->start(program, arguments);
  // If the start-failure handler has already ended the run, process_ is null. Nothing is written
  // to a process that is null or not running.
  if (!process_ || process_->state() == QProcess::NotRunning) return;
  if (!input.empty()) process_->write(input.data(), static_cast<qint64>(input.size()));
  process_->closeWriteChannel();
}

// Bytes without a newline stay in that channel's buffer until more arrive or flush is set. For
// example, "a\r\nb" emits "a" and keeps "b", which is emitted when the process finishes.
void ScriptRunner::Drain(QProcess::ProcessChannel channel, bool flush) {
  if (!process_) return;
  process_->setReadChannel(channel);
  QByteArray& pending = pending_[channel == QProcess::StandardOutput ? 0 : 1];
  pending += process_->readAll();
  qsizetype end;
  while ((end = pending.indexOf('\n')) >= 0 || (flush && !pending.isEmpty())) {
    QByteArray raw = end >= 0 ? pending.left(end) : pending;
    pending.remove(0, end >= 0 ? end + 1 : pending.size());
    if (raw.endsWith('\r')) raw.chop(1);
    std::string text = raw.toStdString();
    if (channel == QProcess::StandardError) text = texts_.errorLine(text);
    emit line(QString::fromStdString(text));
  }
}

// running_ makes End act only once, so a finish and a start failure cannot both emit their lines.
void ScriptRunner::End(const std::vector<std::string>& lines) {
  if (!running_) return;
  for (const auto& l : lines) emit line(QString::fromStdString(l));
  running_ = false;
  if (process_) {
    process_->deleteLater();
    process_ = nullptr;
  }
  emit finished();
}

}  // namespace zeva::hyperv
