#pragma once

// The job editor dialog: every control of the job editor over the plain
// Form of EditorFields. It works on a copy of the job; after OK, Job() is
// the saved job (the caller saves the list).

#include <QDialog>
#include <functional>

#include "JobEditor/EditorFields.h"
#include "Platform/Desktop.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTimeEdit;

namespace zeva::gui {

class JobEditorDialog : public QDialog {
  Q_OBJECT
 public:
  // `job` null: a new job with the record's defaults.
  JobEditorDialog(const BackupJob* job, platform::Desktop& desktop, QWidget* owner);
  ~JobEditorDialog() override;

  const BackupJob& Job() const { return job_; }

  JobEditor::Form ReadForm() const;
  void WriteForm(const JobEditor::Form& form);
  // The opening warning ("Ağ kimliği okunamadı: ..."), shown once the dialog
  // is up; empty when there is none.
  const std::string& OpeningWarning() const { return openingWarning_; }

  enum class Picker { kSourceFolder, kSourceFile, kTargetFolder };
  // Tests: answers the pickers with a host path (empty: cancelled) instead of
  // showing a file dialog; null restores the dialogs.
  static void SetPickerOverride(std::function<QString(Picker)> picker);

  // For tests and the screenshot tool.
  QWidget* Control(const char* name) const;
  void Save();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void BuildControls();
  void UpdateVisibility();
  void UpdateCredentialFields();
  void Pick(Picker picker, QLineEdit* box);

  platform::Desktop& desktop_;
  BackupJob job_;
  std::string openingWarning_;
  bool warningShown_ = false;

  QLineEdit *name_, *source_, *target_, *user_, *password_;
  QComboBox *conflict_, *schedule_, *weekDay_;
  QSpinBox *interval_, *maxVersions_, *bandwidth_, *maxChange_;
  QTimeEdit* time_;
  QLabel *intervalLabel_, *timeLabel_, *weekDayLabel_, *userLabel_, *passwordLabel_;
  QCheckBox *compareHash_, *enabled_, *useCredentials_, *verify_, *keepVersions_, *protect_,
      *restoreTest_, *preserveAcl_, *useVss_;
};

}  // namespace zeva::gui
