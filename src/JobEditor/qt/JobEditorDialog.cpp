/*
 * Qt dialog that lays out every job editor control in one scroll area and moves values between
 * those controls and JobEditor::Form. The constructor builds the controls, fills them from FromJob
 * with the current time as fallback, and for an existing job sets the user box from
 * OpeningUserName; it then syncs schedule visibility and credential enabling, which signal
 * connections keep in step afterwards. Save reads the form and delegates to JobEditor::Save; on
 * success it replaces job_ and accepts, otherwise it shows the error and stays open. The picker
 * buttons go through Pick, which a process-wide override can answer in place of file dialogs.
 */
#include "JobEditor/qt/JobEditorDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTime>
#include <QTimeEdit>
#include <QTimer>
#include <QVBoxLayout>

#include "AdminAccess/qt/MessageBox.h"
#include "Common/Error.h"
#include "NetworkCredentials/ShareCredentials.h"

namespace zeva::gui {
namespace {

// The content has a fixed height larger than the fixed client height, so the scroll area scrolls
// vertically; horizontal scrolling is turned off.
constexpr int kClientWidth = 742, kClientHeight = 696;
constexpr int kContentWidth = 722, kContentHeight = 912;

// This function-local static is shared by every dialog; while the function is empty, Pick shows
// the real file dialogs.
std::function<QString(JobEditorDialog::Picker)>& PickerOverride() {
  static std::function<QString(JobEditorDialog::Picker)> picker;
  return picker;
}

QString Q(const std::string& s) { return QString::fromStdString(s); }
QString Q(const char* s) { return QString::fromUtf8(s); }

// The object name "save" selects the blue style for the Kaydet button; every other button gets the
// white style.
const char* kButtonStyle =
    "QPushButton { background: white; border: 1px solid rgb(190, 205, 224); min-height: 27px;"
    " max-height: 27px; padding: 0 14px; }"
    "QPushButton#save { background: rgb(32, 88, 158); color: white; }";

}  // namespace

// With a null job, the dialog starts from a default BackupJob and the "new" title. job_ is always
// a copy, so callers see edits only through Job() after accept.
JobEditorDialog::JobEditorDialog(const BackupJob* job, platform::Desktop& desktop, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      desktop_(desktop),
      job_(job ? *job : BackupJob{}) {
  setWindowTitle(job ? Q("Yedekleme Görevini Düzenle") : Q("Yeni Yedekleme Görevi"));
  setFixedSize(kClientWidth, kClientHeight);
  setFont(QFont(Q("Segoe UI"), 10));
  setStyleSheet(Q("QDialog, QScrollArea, QWidget#content { background: white; }") +
                Q(kButtonStyle));
  BuildControls();

  QTime now = QTime::currentTime();
  // BuildControls must run first because WriteForm dereferences every control pointer.
  WriteForm(JobEditor::FromJob(job_, now.hour(), now.minute()));
  // Only an existing job gets a user name here, and a new job's box stays empty. A read failure is
  // kept in openingWarning_ for showEvent to show later.
  if (job) user_->setText(Q(JobEditor::OpeningUserName(job_, openingWarning_)));
  // The signals fire only when a value changes, so if the form leaves the controls at their
  // initial values, these explicit calls are what set the right visibility and enabling.
  UpdateVisibility();
  UpdateCredentialFields();
}

// Overwrites the password box's text with spaces of the same length before the widget is
// destroyed.
JobEditorDialog::~JobEditorDialog() {
  QString text = password_->text();
  text.fill(QChar(u' '));
  password_->setText(text);
}

// Every helper places its widget at the current `row`, and each call is followed by ++row or
// row++. Labels sit on one row and their controls on the next, in two columns.
void JobEditorDialog::BuildControls() {
  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* content = new QWidget;
  content->setObjectName(Q("content"));
  content->setFixedSize(kContentWidth, kContentHeight);
  auto* grid = new QGridLayout(content);
  grid->setContentsMargins(20, 16, 20, 16);
  grid->setHorizontalSpacing(18);
  grid->setVerticalSpacing(4);
  int row = 0;

  // The helpers capture `row` and `grid` by reference, so they always use the current row.
  auto label = [&](const char* text, int column = 0, int span = 2) {
    auto* l = new QLabel(Q(text), content);
    grid->addWidget(l, row, column, 1, span);
    return l;
  };
  auto named = [](QWidget* w, const char* name) {
    w->setObjectName(Q(name));
    return w;
  };
  auto check = [&](const char* text, const char* name, int column = 0, int span = 2) {
    auto* c = new QCheckBox(Q(text), content);
    named(c, name);
    grid->addWidget(c, row, column, 1, span);
    return c;
  };
  auto spin = [&](const char* name, int min, int max) {
    auto* s = new QSpinBox(content);
    named(s, name);
    s->setRange(min, max);
    return s;
  };
  auto pickerButton = [&](const char* text, const char* name) {
    auto* b = new QPushButton(Q(text), content);
    named(b, name);
    b->setFlat(true);
    return b;
  };

  label("Görev adı");
  ++row;
  name_ = new QLineEdit(content);
  named(name_, "name");
  grid->addWidget(name_, row++, 0, 1, 2);

  label("Kaynak dosya veya klasör (UNC ağ yolu yazabilirsiniz)");
  ++row;
  {
    auto* line = new QHBoxLayout;
    source_ = new QLineEdit(content);
    named(source_, "source");
    auto* folder = pickerButton("Klasör Seç", "sourceFolder");
    auto* file = pickerButton("Dosya Seç", "sourceFile");
    line->addWidget(source_);
    line->addWidget(folder);
    line->addWidget(file);
    grid->addLayout(line, row++, 0, 1, 2);
    connect(folder, &QPushButton::clicked, this, [this] { Pick(Picker::kSourceFolder, source_); });
    connect(file, &QPushButton::clicked, this, [this] { Pick(Picker::kSourceFile, source_); });
  }

  label("Hedef klasör (yerel disk / NAS / sunucu paylaşımı)");
  ++row;
  {
    auto* line = new QHBoxLayout;
    target_ = new QLineEdit(content);
    named(target_, "target");
    auto* folder = pickerButton("Klasör Seç", "targetFolder");
    line->addWidget(target_);
    line->addWidget(folder);
    grid->addLayout(line, row++, 0, 1, 2);
    connect(folder, &QPushButton::clicked, this, [this] { Pick(Picker::kTargetFolder, target_); });
  }

  label("Aynı dosya bulunduğunda", 0, 1);
  label("Zamanlama", 1, 1);
  ++row;
  conflict_ = new QComboBox(content);
  named(conflict_, "conflict");
  // Items are added in enum order, which lets ReadForm and WriteForm cast currentIndex directly to
  // and from ConflictMode and ScheduleMode.
  for (const char* text : JobEditor::kConflictTexts) conflict_->addItem(Q(text));
  schedule_ = new QComboBox(content);
  named(schedule_, "schedule");
  for (const char* text : JobEditor::kScheduleTexts) schedule_->addItem(Q(text));
  grid->addWidget(conflict_, row, 0);
  grid->addWidget(schedule_, row++, 1);

  intervalLabel_ = label("Kaç dakikada bir?", 0, 1);
  timeLabel_ = label("Çalışma saati", 1, 1);
  ++row;
  interval_ = spin("interval", JobEditor::kIntervalMin, JobEditor::kIntervalMax);
  time_ = new QTimeEdit(content);
  named(time_, "time");
  // Only hours and minutes are shown, matching the HH:mm form that ApplyForm writes.
  time_->setDisplayFormat(Q("HH:mm"));
  grid->addWidget(interval_, row, 0);
  grid->addWidget(time_, row++, 1);

  weekDayLabel_ = label("Haftanın günü", 1, 1);
  ++row;
  weekDay_ = new QComboBox(content);
  named(weekDay_, "weekDay");
  // Item i is DayOfWeek i, with Sunday at index 0.
  for (int day = 0; day < 7; ++day)
    weekDay_->addItem(Q(JobEditor::TurkishDayName(static_cast<DayOfWeek>(day))));
  grid->addWidget(weekDay_, row++, 1);

  compareHash_ = check("Aynı boyut/tarihli dosyaları SHA-256 ile doğrula (daha yavaş)", "compareHash");
  ++row;
  enabled_ = check("Bu görevi aktif et (zamanlayıcı otomatik yedeklesin)", "enabled");
  ++row;
  useCredentials_ =
      check("Ağ paylaşımı için ayrı kullanıcı adı ve şifre kullan (SMB / NAS)", "useCredentials");
  ++row;
  userLabel_ = label("Ağ kullanıcı adı (SUNUCU\\kullanici veya NAS kullanıcı adı)", 0, 1);
  passwordLabel_ = label("Ağ şifresi (düzenlerken boş bırakılırsa eski şifre korunur)", 1, 1);
  userLabel_->setWordWrap(true);
  passwordLabel_->setWordWrap(true);
  ++row;
  user_ = new QLineEdit(content);
  named(user_, "user");
  password_ = new QLineEdit(content);
  named(password_, "password");
  password_->setEchoMode(QLineEdit::Password);
  grid->addWidget(user_, row, 0);
  grid->addWidget(password_, row++, 1);
  auto* note = label(
      "Ağ hedefi için \\\\SUNUCU\\Paylasim kullanın. Kimlik bilgileri Windows DPAPI ile şifrelenip\n"
      "yalnızca bu bilgisayarda saklanır; Windows hizmeti otomatik bağlanır.");
  note->setStyleSheet(Q("color: rgb(83, 97, 118);"));
  ++row;

  auto* heading = label("Gelişmiş güvenlik ve doğrulama (v2.0)");
  heading->setFont(QFont(Q("Segoe UI"), 11, QFont::Bold));
  heading->setContentsMargins(0, 10, 0, 2);
  ++row;
  verify_ = check("Kopya sonrası SHA-256 doğrulaması", "verifyAfterCopy", 0, 1);
  keepVersions_ = check("Eski dosya sürümlerini sakla", "keepVersions", 1, 1);
  ++row;
  label("Dosya başına sürüm üst sınırı", 0, 1);
  label("Aktarım hızı KB/sn (0 = sınırsız)", 1, 1);
  ++row;
  maxVersions_ = spin("maxVersions", JobEditor::kVersionsMin, JobEditor::kVersionsMax);
  bandwidth_ = spin("bandwidth", JobEditor::kBandwidthMin, JobEditor::kBandwidthMax);
  grid->addWidget(maxVersions_, row, 0);
  grid->addWidget(bandwidth_, row++, 1);
  protect_ = check("Olağandışı toplu dosya değişikliklerini durdur", "protectMassChanges", 0, 1);
  label("Değişiklik eşiği (%)", 1, 1);
  ++row;
  maxChange_ = spin("maxChangePercent", JobEditor::kChangeMin, JobEditor::kChangeMax);
  grid->addWidget(maxChange_, row++, 1);
  restoreTest_ = check("Yedek sonrası örnek geri yükleme testi", "restoreSampleTest");
  ++row;
  preserveAcl_ =
      check("NTFS dosya izinlerini de korumayı dene (NAS'da desteklenmeyebilir)", "preserveAcl");
  ++row;
  useVss_ = check(
      "Yerel NTFS için VSS dosya anlık görüntüsü (SQL veritabanı tutarlılığı garanti edilmez)",
      "useLocalVss");
  ++row;
  // Stretching the row after the last control pushes spare height to the bottom instead of
  // spreading the rows apart.
  grid->setRowStretch(row, 1);
  grid->setColumnStretch(0, 1);
  grid->setColumnStretch(1, 1);
  scroll->setWidget(content);

  auto* cancel = new QPushButton(Q("İptal"), this);
  cancel->setObjectName(Q("cancel"));
  auto* save = new QPushButton(Q("Kaydet"), this);
  save->setObjectName(Q("save"));
  cancel->setFlat(true);
  save->setFlat(true);
  // As the default button, Save is triggered by Enter anywhere in the dialog.
  save->setDefault(true);
  save->setAutoDefault(true);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  // Save is connected here instead of accept, so a rejected form keeps the dialog open.
  connect(save, &QPushButton::clicked, this, &JobEditorDialog::Save);

  auto* buttons = new QHBoxLayout;
  buttons->setContentsMargins(20, 8, 20, 10);
  buttons->addStretch(1);
  buttons->addWidget(cancel);
  buttons->addWidget(save);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  outer->addWidget(scroll, 1);
  outer->addLayout(buttons);

  // These keep visibility and enabling in step with later user changes; the constructor handles
  // the initial state.
  connect(schedule_, &QComboBox::currentIndexChanged, this, [this] { UpdateVisibility(); });
  connect(useCredentials_, &QCheckBox::toggled, this, [this] { UpdateCredentialFields(); });
}

// Combo indices are cast straight to enums, which relies on the item order set in BuildControls.
// The password is copied into form.password, which Save wipes.
JobEditor::Form JobEditorDialog::ReadForm() const {
  JobEditor::Form f;
  f.name = name_->text().toStdString();
  f.source = source_->text().toStdString();
  f.target = target_->text().toStdString();
  f.conflict = static_cast<ConflictMode>(conflict_->currentIndex());
  f.schedule = static_cast<ScheduleMode>(schedule_->currentIndex());
  f.interval = interval_->value();
  f.hour = time_->time().hour();
  f.minute = time_->time().minute();
  f.weekDay = static_cast<DayOfWeek>(weekDay_->currentIndex());
  f.compareHash = compareHash_->isChecked();
  f.enabled = enabled_->isChecked();
  f.useCredentials = useCredentials_->isChecked();
  f.user = user_->text().toStdString();
  f.password = password_->text().toStdString();
  f.verifyAfterCopy = verify_->isChecked();
  f.keepVersions = keepVersions_->isChecked();
  f.maxVersions = maxVersions_->value();
  f.bandwidth = bandwidth_->value();
  f.protectMassChanges = protect_->isChecked();
  f.maxChangePercent = maxChange_->value();
  f.restoreSampleTest = restoreTest_->isChecked();
  f.preserveAcl = preserveAcl_->isChecked();
  f.useLocalVss = useVss_->isChecked();
  return f;
}

// The user and password boxes are not touched; the constructor sets the user separately, and the
// password always starts empty.
void JobEditorDialog::WriteForm(const JobEditor::Form& f) {
  name_->setText(Q(f.name));
  source_->setText(Q(f.source));
  target_->setText(Q(f.target));
  conflict_->setCurrentIndex(static_cast<int>(f.conflict));
  schedule_->setCurrentIndex(static_cast<int>(f.schedule));
  interval_->setValue(f.interval);
  // Hours and minutes come from ReadTimeSpan or the local clock, so they always form a valid
  // QTime.
  time_->setTime(QTime(f.hour, f.minute));
  weekDay_->setCurrentIndex(static_cast<int>(f.weekDay));
  compareHash_->setChecked(f.compareHash);
  enabled_->setChecked(f.enabled);
  useCredentials_->setChecked(f.useCredentials);
  verify_->setChecked(f.verifyAfterCopy);
  keepVersions_->setChecked(f.keepVersions);
  maxVersions_->setValue(f.maxVersions);
  bandwidth_->setValue(f.bandwidth);
  protect_->setChecked(f.protectMassChanges);
  maxChange_->setValue(f.maxChangePercent);
  restoreTest_->setChecked(f.restoreSampleTest);
  preserveAcl_->setChecked(f.preserveAcl);
  useVss_->setChecked(f.useLocalVss);
}

// Each label is hidden together with its control so that no empty captions are left behind.
void JobEditorDialog::UpdateVisibility() {
  JobEditor::Visibility v =
      JobEditor::ScheduleVisibility(static_cast<ScheduleMode>(schedule_->currentIndex()));
  intervalLabel_->setVisible(v.interval);
  interval_->setVisible(v.interval);
  timeLabel_->setVisible(v.time);
  time_->setVisible(v.time);
  weekDayLabel_->setVisible(v.weekDay);
  weekDay_->setVisible(v.weekDay);
}

// Disabled boxes keep their text, and ReadForm still reads them; JobEditor::Save ignores them when
// the checkbox is off.
void JobEditorDialog::UpdateCredentialFields() {
  bool on = useCredentials_->isChecked();
  for (QWidget* w : {static_cast<QWidget*>(user_), static_cast<QWidget*>(password_),
                     static_cast<QWidget*>(userLabel_), static_cast<QWidget*>(passwordLabel_)}) {
    w->setEnabled(on);
  }
}

// The override is tried first, and the source-file button opens a file dialog; both folder buttons
// share the directory dialog.
void JobEditorDialog::Pick(Picker picker, QLineEdit* box) {
  QString chosen;
  if (PickerOverride()) {
    chosen = PickerOverride()(picker);
  } else if (picker == Picker::kSourceFile) {
    chosen = QFileDialog::getOpenFileName(this, Q("Yedeklenecek dosyayı seçin"), QString(),
                                          Q("Tüm dosyalar (*)"));
  } else {
    chosen = QFileDialog::getExistingDirectory(
        this, Q("Klasör seçin. Ağ paylaşımı için yolu doğrudan metin alanına yazabilirsiniz."));
  }
  // An empty result means cancelled, and the box keeps its text.
  if (chosen.isEmpty()) return;
  try {
    // The chosen host path is converted by desktop_. If that throws, a warning is shown under the
    // save title and the box is left unchanged.
    box->setText(Q(desktop_.ToProductPath(chosen.toStdString())));
  } catch (const std::exception& error) {
    MessageBox::Show(this, MessageBox::Icon::kWarning, Q(JobEditor::kSaveFailureTitle),
                     Q(error.what()));
  }
}

// job_ is replaced only when JobEditor::Save returns, so a failed save leaves the previous copy
// intact.
void JobEditorDialog::Save() {
  JobEditor::Form form = ReadForm();
  try {
    job_ = JobEditor::Save(job_, form);
    // The local password copy is wiped on both the success and the failure path; the box itself is
    // cleared only in the destructor.
    WipeSecret(form.password);
    accept();
  } catch (const std::exception& error) {
    WipeSecret(form.password);
    MessageBox::Show(this, MessageBox::Icon::kWarning, Q(JobEditor::kSaveFailureTitle),
                     Q(error.what()));
  }
}

// Looks up a control by the object name that `named` gave it, returning null if no child has that
// name.
QWidget* JobEditorDialog::Control(const char* name) const {
  return findChild<QWidget*>(Q(name));
}

void JobEditorDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Centers the dialog over its parent's geometry on every show.
  if (parentWidget()) move(parentWidget()->geometry().center() - rect().center());
  // warningShown_ makes the warning appear at most once, even if the dialog is shown again.
  if (!openingWarning_.empty() && !warningShown_) {
    warningShown_ = true;
    // The zero-delay timer shows the message box from the event loop after the show event, so the
    // dialog is already on screen underneath it.
    QTimer::singleShot(0, this, [this] {
      MessageBox::Show(this, MessageBox::Icon::kWarning, Q(JobEditor::kReadFailureTitle),
                       Q(openingWarning_));
    });
  }
}

// Affects every dialog in the process until an empty function is set.
void JobEditorDialog::SetPickerOverride(std::function<QString(Picker)> picker) {
  PickerOverride() = std::move(picker);
}

}  // namespace zeva::gui
