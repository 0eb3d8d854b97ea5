#pragma once

// Runs one Hyper-V program without a shell or a window and hands its lines
// to the window's thread as they arrive: standard output as they are,
// standard error with "HATA: " in front; then the result line from the exit
// code. Standard input gets `input` and is closed at once.

#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <functional>
#include <string>
#include <vector>

namespace zeva::hyperv {

class ScriptRunner : public QObject {
  Q_OBJECT
 public:
  struct Texts {
    std::function<std::string(const std::string&)> errorLine;
    std::function<std::string(int)> resultLine;
    std::function<std::vector<std::string>(const std::string&)> startFailed;
  };
  ScriptRunner(Texts texts, QObject* parent = nullptr);
  bool running() const { return running_; }
  void Start(const QString& program, const QStringList& arguments, const std::string& input);

 signals:
  void line(const QString& text);
  void finished();

 private:
  void Drain(QProcess::ProcessChannel channel, bool flush);
  void End(const std::vector<std::string>& lines);

  Texts texts_;
  QProcess* process_ = nullptr;
  QByteArray pending_[2];
  bool running_ = false;
};

}  // namespace zeva::hyperv
