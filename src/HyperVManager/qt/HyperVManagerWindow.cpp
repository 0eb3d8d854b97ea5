/*
 * Builds the Hyper-V manager dialog on the HyperVDialog base: five line edits filled from the
 * Fields defaults, a button for each of the four actions plus a schedule button, and an output
 * pane. A click goes to Run. Run reads the edits back through CurrentFields, applies the
 * ManagerLogic checks in turn, and starts the worker through the inherited StartProgram. Output
 * lines are formatted by the ErrorLine, ResultLine and StartFailedLines functions handed to the
 * base. OpenSchedule passes the same fields to the schedule window through the replaceable
 * openScheduleWindow.
 */
#include "HyperVManager/qt/HyperVManagerWindow.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "HyperVScheduleForm/qt/HyperVScheduleWindow.h"
#include "Platform/linux/HostPaths.h"

namespace zeva::hyperv {

using namespace manager;

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

constexpr const char* kLabels[] = {"Hyper-V VM adı:", "QNAP / yedek hedefi:", "Yerel geçici alan:",
                                   "Doğrulanacak yedek:", "Yeni VM kurtarma yeri:"};

}  // namespace

// The base receives the shared prompts, the three line formatters, and the message it shows when a
// close is refused.
HyperVManagerWindow::HyperVManagerWindow(std::string programFolder, Prompts prompts, QWidget* parent)
    : HyperVDialog(std::move(prompts), {ErrorLine, ResultLine, StartFailedLines}, kCloseRefused, parent),
      programFolder_(std::move(programFolder)) {
  setWindowTitle(kTitle);
  resize(920, 690);
  setMinimumSize(780, 580);
  setFont(QFont("Segoe UI", 9));
  setStyleSheet("QDialog { background: rgb(247, 246, 250); }");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(16, 16, 16, 16);

  auto* heading = new QLabel(kHeading);
  heading->setFont(QFont("Segoe UI", 14, QFont::Bold));
  heading->setStyleSheet("color: rgb(67, 26, 113);");
  heading->setFixedHeight(45);
  layout->addWidget(heading);

  Fields defaults;
  // The order matches kLabels, so each edit gets its own field's default: stage and restore start
  // filled, and the other three start empty.
  const std::string values[] = {defaults.vm, defaults.target, defaults.stage, defaults.backup, defaults.restore};
  auto* form = new QGridLayout();
  form->setColumnMinimumWidth(0, 188);
  int row = 0;
  // row advances with i, so rows 0 to 4 hold the edits, row 5 the safety note and row 6 the
  // support line.
  for (int i = 0; i < 5; ++i, ++row) {
    auto* label = new QLabel(kLabels[i]);
    label->setStyleSheet("color: rgb(60, 35, 90);");
    auto* edit = new QLineEdit(Q(values[i]));
    // Edits are found later by their label text, so CurrentFields and Field must pass the same
    // kLabels strings.
    fields_[kLabels[i]] = edit;
    form->addWidget(label, row, 0);
    form->addWidget(edit, row, 1);
  }
  auto* safe = new QLabel("Güvenli geri dönüş");
  safe->setStyleSheet("color: darkred;");
  form->addWidget(safe, row, 0);
  form->addWidget(new QLabel("Eski sanal makineye dokunulmaz. Yeni ID ile kapalı VM oluşturulur; ağ kartları ayrılır."),
                  row++, 1);
  auto* support = new QLabel("Destek: Windows Server 2016+ / Hyper-V PowerShell 5.1. Yalnızca yerel host.");
  support->setStyleSheet("color: grey;");
  // Spans both columns of the last row.
  form->addWidget(support, row++, 0, 1, 2);
  layout->addLayout(form);

  auto* buttonRow = new QHBoxLayout();
  auto style = [](QPushButton* b) {
    b->setFlat(true);
    b->setFixedHeight(29);
    b->setStyleSheet("QPushButton { background: rgb(230, 220, 242); border: 1px solid rgb(199, 185, 220); padding: 0 12px; }");
  };
  for (Action a : {Action::kList, Action::kBackup, Action::kVerify, Action::kRestore}) {
    auto* b = new QPushButton(ButtonCaption(a));
    style(b);
    // a is captured by value, so each button runs its own action.
    connect(b, &QPushButton::clicked, this, [this, a] { Run(a); });
    buttons_[a] = b;
    actionButtons_.push_back(b);
    buttonRow->addWidget(b);
  }
  schedule_ = new QPushButton("Otomatik Zamanlama");
  style(schedule_);
  connect(schedule_, &QPushButton::clicked, this, [this] { OpenSchedule(); });
  buttonRow->addWidget(schedule_);
  buttonRow->addStretch();
  layout->addLayout(buttonRow);

  // Stretch factor 1 gives the output pane the height left over after the form and the buttons.
  layout->addWidget(MakeOutput(false), 1);

  // The default opener shows a modal schedule window for the current VM, target and stage. Tests
  // may replace it to observe the call.
  openScheduleWindow = [this](const Fields& f) {
    HyperVScheduleWindow window(f.vm, f.target, f.stage, programFolder_, prompts_, this);
    window.exec();
  };
  Write(kOpeningLine);
}

// at throws std::out_of_range for a label the constructor did not register. All five labels are
// registered there.
Fields HyperVManagerWindow::CurrentFields() const {
  Fields f;
  f.vm = fields_.at(kLabels[0])->text().toStdString();
  f.target = fields_.at(kLabels[1])->text().toStdString();
  f.stage = fields_.at(kLabels[2])->text().toStdString();
  f.backup = fields_.at(kLabels[3])->text().toStdString();
  f.restore = fields_.at(kLabels[4])->text().toStdString();
  return f;
}

void HyperVManagerWindow::Run(Action action) {
  // A click while a run is in progress is ignored, with no message.
  if (Running()) return;
  Fields fields = CurrentFields();
  // Checks run in this order, and any of them can stop the action: missing field, restore
  // confirmation, password, worker file. Nothing is written to the output until all of them pass.
  if (auto missing = MissingField(action, fields)) {
    prompts_.message(this, *missing);
    return;
  }
  if (NeedsConfirmation(action) && !prompts_.confirm(this, kRestoreQuestion, kRestoreTitle)) return;
  if (NeedsPassword(action) && !prompts_.passwordGate(this)) return;
  std::string worker = WorkerPath(programFolder_);
  // The existence test and the program start both use the host form of the path, while the
  // missing-worker message shows the program's own form.
  std::string hostWorker = platform::linux_impl::ToHostPath(worker);
  if (!QFileInfo::exists(Q(hostWorker))) {
    prompts_.message(this, WorkerMissing(worker));
    return;
  }
  Write(Q(StartedLine(action)));
  StartProgram(hostWorker, WorkerArguments(action, fields), std::string());
}

void HyperVManagerWindow::OpenSchedule() {
  // Unlike Run, a busy window explains the refusal with a message here.
  if (Running()) {
    prompts_.message(this, kBusyForSchedule);
    return;
  }
  if (!prompts_.passwordGate(this)) return;
  // The window receives the fields exactly as typed; none of the ManagerLogic checks runs before
  // it opens.
  openScheduleWindow(CurrentFields());
}

}  // namespace zeva::hyperv
