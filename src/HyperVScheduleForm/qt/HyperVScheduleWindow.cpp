/*
 * Builds the schedule form from InitialFields, a row of five action buttons and the output box,
 * and turns each button press into one run of the schedule program. Run reads the widgets into
 * Fields and applies the checks, confirmations and password gate from ScheduleFormLogic in a fixed
 * order. It then starts the program through HyperVDialog with the arguments, sending any account
 * text on standard input.
 */
#include "HyperVScheduleForm/qt/HyperVScheduleWindow.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QTime>
#include <QVBoxLayout>

#include "Platform/linux/HostPaths.h"

namespace zeva::hyperv {

using namespace scheduleform;

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

HyperVScheduleWindow::HyperVScheduleWindow(const std::string& vm, const std::string& target, const std::string& stage,
                                           std::string programFolder, Prompts prompts, QWidget* parent)
    : HyperVDialog(std::move(prompts), {ErrorLine, ResultLine, StartFailedLines}, kCloseRefused, parent),
      programFolder_(std::move(programFolder)) {
  Fields initial = InitialFields(vm, target, stage);
  setWindowTitle(kTitle);
  resize(900, 715);
  setMinimumSize(840, 650);
  setFont(QFont("Segoe UI", 9));
  setStyleSheet("QDialog { background: rgb(249, 248, 252); }");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(16, 16, 16, 16);

  auto* heading = new QLabel(kHeading);
  heading->setFont(QFont("Segoe UI", 14, QFont::Bold));
  heading->setStyleSheet("color: rgb(62, 20, 106);");
  heading->setFixedHeight(46);
  layout->addWidget(heading);

  auto* form = new QGridLayout();
  form->setColumnMinimumWidth(0, 210);
  int row = 0;
  auto addRow = [&](const char* label, QWidget* field) {
    auto* l = new QLabel(label);
    l->setStyleSheet("color: rgb(60, 35, 90);");
    form->addWidget(l, row, 0);
    form->addWidget(field, row, 1);
    form->setRowMinimumHeight(row, 32);
    ++row;
  };
  vm_ = new QLineEdit(Q(initial.vm));
  target_ = new QLineEdit(Q(initial.target));
  stage_ = new QLineEdit(Q(initial.stage));
  frequency_ = new QComboBox();
  for (const char* f : kFrequencies) frequency_->addItem(f);
  weekday_ = new QComboBox();
  for (const char* d : kWeekdays) weekday_->addItem(d);
  // The weekday list starts disabled and is enabled only while index 1 (Weekly) is chosen, through
  // the connection below. The frequency list keeps its first entry, matching the Fields default of
  // 0.
  weekday_->setCurrentIndex(initial.weekdayIndex);
  weekday_->setEnabled(false);
  time_ = new QTimeEdit(QTime(initial.hour, initial.minute));
  time_->setDisplayFormat("HH:mm");
  keep_ = new QSpinBox();
  // The keep count accepts 2 to 30; the initial 7 lies inside that range.
  keep_->setRange(2, 30);
  keep_->setValue(initial.keepCount);
  user_ = new QLineEdit();
  password_ = new QLineEdit();
  password_->setEchoMode(QLineEdit::Password);
  addRow("Hyper-V VM adı:", vm_);
  addRow("QNAP / hedef klasörü:", target_);
  addRow("Yerel geçici klasör:", stage_);
  addRow("Zamanlama:", frequency_);
  addRow("Haftanın günü:", weekday_);
  addRow("Başlangıç saati:", time_);
  addRow("Yedek sayısı uyarı eşiği:", keep_);
  addRow("QNAP / NAS kullanıcı adı:", user_);
  addRow("QNAP / NAS şifresi:", password_);
  auto* note = new QLabel(kNote);
  note->setWordWrap(true);
  note->setStyleSheet("color: rgb(178, 34, 34);");
  form->addWidget(note, row, 0, 1, 2);
  layout->addLayout(form);
  connect(frequency_, &QComboBox::currentIndexChanged, this,
          [this](int index) { weekday_->setEnabled(index == 1); });

  auto* buttonRow = new QHBoxLayout();
  for (Action a : {Action::kCreate, Action::kStatus, Action::kTestNas, Action::kStartTest, Action::kRemove}) {
    auto* b = new QPushButton(ButtonCaption(a));
    b->setFlat(true);
    b->setFixedHeight(32);
    b->setStyleSheet("QPushButton { background: rgb(232, 224, 243); border: 1px solid rgb(199, 185, 220); padding: 0 12px; }");
    // Each button carries its own Action into Run. buttons_ lets Button() find it, and
    // actionButtons_ lets HyperVDialog disable all five during a run.
    connect(b, &QPushButton::clicked, this, [this, a] { Run(a); });
    buttons_[a] = b;
    actionButtons_.push_back(b);
    buttonRow->addWidget(b);
  }
  buttonRow->addStretch();
  layout->addLayout(buttonRow);

  // The output box is created before the opening lines are written, since Write appends to it;
  // stretch 1 gives it the remaining height.
  layout->addWidget(MakeOutput(true), 1);
  for (const char* line : kOpeningLines) Write(line);
}

Fields HyperVScheduleWindow::CurrentFields() const {
  Fields f;
  f.vm = vm_->text().toStdString();
  f.target = target_->text().toStdString();
  f.stage = stage_->text().toStdString();
  f.frequencyIndex = frequency_->currentIndex();
  f.weekdayIndex = weekday_->currentIndex();
  f.hour = time_->time().hour();
  f.minute = time_->time().minute();
  f.keepCount = keep_->value();
  f.user = user_->text().toStdString();
  f.password = password_->text().toStdString();
  return f;
}

// A press during a run is ignored, and a blank VM or target is refused before any question. The
// confirmation comes before the account check, and the password gate comes last, so nothing starts
// unless every step passes.
void HyperVScheduleWindow::Run(Action action) {
  if (Running()) return;
  Fields fields = CurrentFields();
  if (auto missing = MissingTarget(fields)) {
    prompts_.message(this, *missing);
    return;
  }
  if (auto confirmation = ConfirmationOf(action))
    if (!prompts_.confirm(this, confirmation->text, confirmation->title)) return;
  if (auto refusal = HalfAccount(action, fields)) {
    prompts_.message(this, *refusal);
    return;
  }
  if (!prompts_.passwordGate(this)) return;
  bool sendsAccount = SendsAccount(action, fields);
  std::string input = sendsAccount ? AccountInput(fields) : std::string();
  // The password field is cleared as soon as the account text is built, even if the program then
  // turns out to be missing.
  password_->clear();
  std::string program = ProgramPath(programFolder_);
  // Existence is checked on the converted host path, while the message shows the path before
  // conversion.
  std::string hostProgram = platform::linux_impl::ToHostPath(program);
  if (!QFileInfo::exists(Q(hostProgram))) {
    prompts_.message(this, ProgramMissing(program));
    return;
  }
  Write(Q(StartedLine(action)));
  StartProgram(hostProgram, Arguments(action, fields, sendsAccount), input);
  // The local copy of the account text is zeroed once StartProgram has handed it to the runner.
  std::fill(input.begin(), input.end(), '\0');
}

}  // namespace zeva::hyperv
