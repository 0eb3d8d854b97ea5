/*
 * Qt main window that implements MainFormUi and forwards buttons, grid double-clicks, the footer
 * link and its own tray menu to Commands, which calls back into it. jobs_ holds the list of the
 * last successful refresh. SelectedJob hands out pointers into it, which stay valid only until the
 * next RefreshNow replaces that list. Two timers drive the window. One polls the show signal every
 * 500 ms from construction on. The other refreshes the list every 2 s, starting at the first show.
 * Closing only hides the window; Exit sets exiting_ so that the close is accepted and the
 * application quits.
 */
#include "MainForm/qt/MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <functional>
#include <thread>

#include "AdminAccess/qt/MessageBox.h"
#include "AdminAccess/qt/PasswordWindow.h"
#include "AdminAccess/qt/ProductIcon.h"
#include "JobEditor/qt/JobEditorDialog.h"
#include "MainForm/qt/HyperVHook.h"
#include "TrayWindowSignal/TrayWindowSignal.h"

#ifndef ZEVA_WEB_ADDRESS
// Used when the build defines no address. Both Commands and the footer link take it.
#define ZEVA_WEB_ADDRESS "www.zevabilgisayar.com.tr"
#endif

namespace zeva::gui {
namespace {

// Both overloads read their text as UTF-8, so the Turkish captions arrive intact.
QString Q(const std::string& s) { return QString::fromStdString(s); }
QString Q(const char* s) { return QString::fromUtf8(s); }

// `weight` is the column's share of the grid width in FitColumns.
struct Column {
  const char* header;
  int weight;
};
// After the hidden id column.
constexpr Column kColumns[] = {
    {"Görev adı", 115}, {"Kaynak", 150},          {"Hedef", 150},
    {"Zamanlama", 110}, {"Dosya politikası", 120}, {"Durum", 66},
    {"Son yedekleme", 110}, {"Sonuç", 94},         {"İlerleme", 170},
};
// This counts the hidden id column: the result text is index 8 in RefreshNow's texts array.
constexpr int kResultColumn = 8;

// The order must match the actions in BuildCommandBar; a static_assert checks only that the counts
// agree.
constexpr const char* kButtons[] = {"+ Yeni Görev", "Düzenle", "Sil", "Şimdi Yedekle",
                                    "Yenile", "İşlem Kayıtları", "Hyper-V Sürümü"};

}  // namespace

// commands_ receives *this before the body runs. It only stores the reference, so no command may
// be triggered before construction ends.
MainWindow::MainWindow(bool useExternalTray, platform::Desktop& desktop, QWidget* parent)
    : QMainWindow(parent),
      desktop_(desktop),
      commands_(*this, desktop, ZEVA_WEB_ADDRESS),
      externalTray_(useExternalTray) {
  const std::string folder = desktop.ProgramFolder();
  setWindowTitle(Q("Zeva Bilgisayar Yedekleme - Hyper-V Sürümü"));
  setWindowIcon(ProductIcon(folder, "ZevaBilgisayarYedekleme"));
  setFont(QFont(Q("Segoe UI"), 9));
  resize(1210, 680);
  setMinimumSize(980, 550);
  setStyleSheet(Q("QMainWindow { background: rgb(247, 246, 250); }"));

  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(BuildHeader(folder));
  layout->addWidget(BuildCommandBar());
  // BuildGrid stores the table in grid_ instead of returning it, because SelectedJob and
  // RefreshNow reach it through that member.
  BuildGrid();
  layout->addWidget(grid_, 1);
  layout->addWidget(BuildFooter());
  setCentralWidget(central);
  // The window is centred on the primary screen's free area. Without a screen it keeps Qt's
  // default position.
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    move(screen->availableGeometry().center() - rect().center());
  }

  // The listener may be empty; PollShowSignal checks it before every take.
  listener_ = TrayWindowSignal::CreateListener();
  pollTimer_ = new QTimer(this);
  connect(pollTimer_, &QTimer::timeout, this, &MainWindow::PollShowSignal);
  pollTimer_->start(500);
  // Created here but started only in the first showEvent, so a window that is never shown never
  // reads the stores.
  refreshTimer_ = new QTimer(this);
  connect(refreshTimer_, &QTimer::timeout, this, &MainWindow::RefreshNow);
  // With an external tray, icon_ stays null. Refresh then skips the tray details and the close
  // hint is never shown.
  if (!externalTray_) BuildOwnIcon();
}

// Both timers are stopped and the icon is hidden, so no tick or tray entry outlives the window.
MainWindow::~MainWindow() {
  refreshTimer_->stop();
  pollTimer_->stop();
  if (icon_) icon_->hide();
}

QWidget* MainWindow::BuildHeader(const std::string& programFolder) {
  auto* header = new QWidget;
  header->setFixedHeight(94);
  header->setAutoFillBackground(true);
  header->setStyleSheet(Q("background: rgb(52, 16, 102);"));
  auto* logo = new QLabel(header);
  logo->setGeometry(18, 10, 74, 74);
  logo->setStyleSheet(Q("background: white;"));
  logo->setAlignment(Qt::AlignCenter);
  // A missing or unreadable logo leaves the white square empty.
  QPixmap image = ReadImage(programFolder + "/ZevaBilgisayarLogo.png");
  if (!image.isNull()) {
    // The image is scaled into 62 × 62, which leaves a 6-pixel white border inside the 74-pixel
    // square.
    logo->setPixmap(image.scaled(74 - 12, 74 - 12, Qt::KeepAspectRatio, Qt::SmoothTransformation));
  }
  auto* title = new QLabel(Q("Zeva Bilgisayar Yedekleme"), header);
  title->setFont(QFont(Q("Segoe UI"), 20, QFont::Bold));
  title->setStyleSheet(Q("color: white; background: transparent;"));
  title->setGeometry(108, 12, 900, 42);
  auto* subtitle =
      new QLabel(Q("Hyper-V Sürümü | Windows ve Windows Server için otomatik yedekleme"), header);
  subtitle->setStyleSheet(Q("color: rgb(190, 207, 226); background: transparent;"));
  subtitle->setGeometry(110, 56, 900, 22);
  return header;
}

QWidget* MainWindow::BuildCommandBar() {
  auto* bar = new QWidget;
  auto* row = new QHBoxLayout(bar);
  // The left margin is 14 because every button adds 4 pixels of spacing before itself, so the
  // first one starts at 18.
  row->setContentsMargins(18 - 4, 13, 18, 0);
  row->setSpacing(0);
  const std::function<void()> actions[] = {
      [this] { commands_.Add(); },
      [this] { commands_.Edit(SelectedJob()); },
      [this] { commands_.Delete(SelectedJob()); },
      [this] { commands_.RunNow(SelectedJob()); },
      [this] { RefreshNow(); },
      [this] { commands_.OpenLogs(); },
      [this] { commands_.OpenHyperV(); },
  };
  static_assert(std::size(actions) == std::size(kButtons));
  for (size_t i = 0; i < std::size(kButtons); ++i) {
    const char* caption = kButtons[i];
    auto* button = new QPushButton(Q(caption), bar);
    connect(button, &QPushButton::clicked, this, actions[i]);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    // Captions longer than 13 characters get the wide button.
    button->setFixedSize(Q(caption).size() > 13 ? 135 : 105, 34);
    button->setStyleSheet(Q("QPushButton { background: white; border: 1px solid rgb(199, 185, 220);"
                            " margin: 0; } QPushButton:hover { background: rgb(243, 239, 250); }"));
    row->addSpacing(4);
    row->addWidget(button);
    row->addSpacing(4);
  }
  row->addStretch(1);
  row->setAlignment(Qt::AlignTop);
  // The scroll area lets the fixed-width buttons scroll sideways when the window is narrower than
  // they are. Its height is fixed and it has no vertical bar.
  auto* scroll = new QScrollArea;
  scroll->setWidget(bar);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setFixedHeight(64);
  scroll->setStyleSheet(Q("QScrollArea, QScrollArea > QWidget > QWidget { background: rgb(247, 246, 250); }"));

  return scroll;
}

void MainWindow::BuildGrid() {
  // One hidden id column plus the nine visible ones gives ten columns.
  grid_ = new QTableWidget(0, 1 + std::size(kColumns));
  QStringList headers{Q("Id")};
  for (const Column& column : kColumns) headers << Q(column.header);
  grid_->setHorizontalHeaderLabels(headers);
  // The hidden column holds the job id that SelectedJob resolves.
  grid_->setColumnHidden(0, true);
  grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid_->setSelectionMode(QAbstractItemView::SingleSelection);
  grid_->verticalHeader()->setVisible(false);
  grid_->verticalHeader()->setDefaultSectionSize(43);
  grid_->horizontalHeader()->setFixedHeight(38);
  grid_->horizontalHeader()->setHighlightSections(false);
  grid_->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  grid_->setShowGrid(false);
  grid_->setWordWrap(false);
  grid_->setStyleSheet(
      Q("QTableWidget { background: white; border: none; }"
        "QHeaderView::section { background: rgb(235, 228, 247); color: rgb(54, 26, 97);"
        " border: none; padding-left: 6px; font-weight: bold; }"
        "QTableWidget::item { padding-left: 4px; border-bottom: 1px solid rgb(236, 233, 242); }"
        "QTableWidget::item:selected { background: rgb(224, 211, 245); color: rgb(52, 16, 102); }"));
  // A double-click on a row (never on the header) edits it.
  connect(grid_, &QTableWidget::cellDoubleClicked, this,
          [this](int, int) { commands_.Edit(SelectedJob()); });
}

QWidget* MainWindow::BuildFooter() {
  auto* footer = new QWidget;
  footer->setFixedHeight(54);
  footer->setAutoFillBackground(true);
  footer->setStyleSheet(Q("background: white;"));
  auto* row = new QHBoxLayout(footer);
  row->setContentsMargins(18, 0, 18, 0);
  status_ = new QLabel(footer);
  status_->setStyleSheet(Q("color: rgb(60, 79, 101);"));
  status_->setMinimumWidth(100);
  // The Ignored width lets the label shrink below its text; RefreshNow then elides the line to the
  // width it gets.
  status_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  auto* link = new QLabel(footer);
  const QString address = Q(ZEVA_WEB_ADDRESS);
  // The href is only a marker: activation runs OpenWebsite, which applies the gate, instead of
  // following it.
  link->setText(Q("<a href=\"#\" style=\"color: rgb(74, 26, 132); text-decoration: none;\">") +
                address.toHtmlEscaped() + Q("</a>"));
  link->setFixedWidth(235);
  link->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  link->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
  link->setCursor(Qt::PointingHandCursor);
  link->setObjectName(Q("webLink"));
  connect(link, &QLabel::linkActivated, this, [this] { commands_.OpenWebsite(); });
  // Qt reports an empty href when the pointer leaves the link; the text is rebuilt to switch the
  // underline on and off.
  connect(link, &QLabel::linkHovered, link, [link, address](const QString& href) {
    const char* decoration = href.isEmpty() ? "none" : "underline";
    link->setText(Q("<a href=\"#\" style=\"color: rgb(74, 26, 132); text-decoration: ") +
                  Q(decoration) + Q(";\">") + address.toHtmlEscaped() + Q("</a>"));
  });
  row->addWidget(status_, 1);
  row->addWidget(link);
  return footer;
}

void MainWindow::BuildOwnIcon() {
  // windowIcon() is already set by the constructor, so the tray shows the product icon.
  icon_ = new QSystemTrayIcon(windowIcon(), this);
  icon_->setToolTip(Q(MainForm::CutTooltip(MainForm::kTooltipAtStart)));
  menu_ = new QMenu(this);
  QAction* open = menu_->addAction(Q("Programı Aç"));
  QFont bold = open->font();
  bold.setBold(true);
  open->setFont(bold);
  // Disabled actions serve as information lines; RefreshNow rewrites them.
  lastBackupLine_ = menu_->addAction(Q(MainForm::kLastBackupAtStart));
  lastBackupLine_->setEnabled(false);
  QAction* last = menu_->addAction(Q("Son Yedekleme Durumunu Göster"));
  QAction* history = menu_->addAction(Q("Son 10 İşlem Kaydı"));
  serviceLine_ = menu_->addAction(Q(MainForm::kServiceLineAtStart));
  serviceLine_->setEnabled(false);
  menu_->addSeparator();
  QAction* exit = menu_->addAction(Q("Tamamen Çık"));
  connect(open, &QAction::triggered, this, [this] { commands_.ShowWindow(); });
  connect(last, &QAction::triggered, this,
          [this] { commands_.ShowLastBackup([this] { return lastBackupDetails_; }); });
  connect(history, &QAction::triggered, this, [this] { commands_.ShowHistory(); });
  connect(exit, &QAction::triggered, this, [this] {
    if (commands_.ConfirmExit()) Exit();
  });
  // Only a double-click acts; Qt opens the context menu by itself.
  connect(icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
    if (r == QSystemTrayIcon::DoubleClick) commands_.ShowWindow();
  });
  icon_->setContextMenu(menu_);
  icon_->show();
}

// This returns the first child button with exactly this caption, or null.
QPushButton* MainWindow::Button(const QString& caption) const {
  for (QPushButton* button : findChildren<QPushButton*>()) {
    if (button->text() == caption) return button;
  }
  return nullptr;
}

// The returned pointer points into jobs_ and becomes invalid when RefreshNow replaces that list.
// The job is found by the id text, not by row position.
const BackupJob* MainWindow::SelectedJob() const {
  const QList<QTableWidgetItem*> selected = grid_->selectedItems();
  if (selected.isEmpty()) return nullptr;
  QTableWidgetItem* idItem = grid_->item(selected.first()->row(), 0);
  if (idItem == nullptr) return nullptr;
  const std::string id = idItem->text().toStdString();
  for (const BackupJob& job : jobs_.Items) {
    if (job.Id == id) return &job;
  }
  return nullptr;
}

void MainWindow::RefreshNow() {
  // The selection is remembered by id before the rows are rebuilt, so it survives the refresh when
  // the job still exists.
  std::string selectedId;
  if (const BackupJob* job = SelectedJob()) selectedId = job->Id;
  MainForm::Refreshed refreshed = MainForm::Refresh(icon_ != nullptr);
  // When the jobs could not be read, the previous list stays in jobs_.
  if (refreshed.jobsRead) jobs_ = std::move(refreshed.jobs);

  // Repaints are held back while every row and cell is rebuilt, then allowed again at once.
  grid_->setUpdatesEnabled(false);
  grid_->clearSelection();
  grid_->setRowCount(0);
  for (const MainForm::JobRow& row : refreshed.rows) {
    const int r = grid_->rowCount();
    grid_->insertRow(r);
    // The order matches the columns: index 0 is the hidden id, index 8 the result.
    const std::string* texts[] = {&row.id,   &row.name,    &row.source, &row.target,
                                  &row.schedule, &row.mode, &row.enabled, &row.last,
                                  &row.result, &row.progress};
    for (int c = 0; c < static_cast<int>(std::size(texts)); ++c) {
      auto* item = new QTableWidgetItem(Q(*texts[c]));
      if (c == kResultColumn && row.resultInDarkRed) item->setForeground(QColor(139, 0, 0));
      grid_->setItem(r, c, item);
    }
    if (row.id == selectedId) grid_->selectRow(r);
  }
  grid_->setUpdatesEnabled(true);
  // The text is elided to the label's current width; the full line stays available in the tooltip.
  status_->setText(
      status_->fontMetrics().elidedText(Q(refreshed.statusLine), Qt::ElideRight, status_->width()));
  status_->setToolTip(Q(refreshed.statusLine));

  // Details exist only with the window's own icon and a refresh that got that far, so the tray
  // lines are not touched otherwise.
  if (icon_ && refreshed.lastBackupDetails) {
    lastBackupDetails_ = *refreshed.lastBackupDetails;
    lastBackupLine_->setText(Q(MainForm::kLastBackupLocked));
    serviceLine_->setText(Q("Windows hizmeti: " + MainForm::ServiceStateText(refreshed.service)));
    icon_->setToolTip(Q(MainForm::CutTooltip(MainForm::kTooltipLocked)));
  }
}

void MainWindow::PollShowSignal() {
  // TryTake consumes the signal, so each signal brings the window forward once.
  if (listener_ && listener_->TryTake()) commands_.ShowWindow();
}

// The visible columns share the viewport by weight. The weights sum to 1085, so a 1085-pixel
// viewport gives each column exactly its weight. The division truncates, and the leftover pixels
// stay unassigned.
void MainWindow::FitColumns() {
  int total = 0;
  for (const Column& column : kColumns) total += column.weight;
  const int width = grid_->viewport()->width();
  for (int c = 0; c < static_cast<int>(std::size(kColumns)); ++c) {
    grid_->setColumnWidth(c + 1, width * kColumns[c].weight / total);
  }
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  FitColumns();
}

void MainWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  FitColumns();
  // Only the first show refreshes and starts the 2-second timer; later shows only fit the columns.
  if (!refreshStarted_) {
    refreshStarted_ = true;
    RefreshNow();
    refreshTimer_->start(2000);
  }
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // A close hides the window; only the exit command ends it. The session and
  // the application ending end the process without asking the window.
  if (!exiting_) {
    event->ignore();
    hide();
    // The hint appears once per window lifetime, and only with the window's own icon.
    if (icon_ && !hintShown_) {
      hintShown_ = true;
      icon_->showMessage(Q("Zeva Bilgisayar Yedekleme"),
                         Q("Program saat yanına gizlendi. Otomatik yedekleme devam ediyor."),
                         QSystemTrayIcon::Information, 2500);
    }
    return;
  }
  // When exiting, the timers stop and the listener is released before the close is accepted.
  refreshTimer_->stop();
  pollTimer_->stop();
  listener_.reset();
  if (icon_) icon_->hide();
  QMainWindow::closeEvent(event);
}

void MainWindow::Exit() {
  // The flag must be set before close(), or closeEvent would only hide the window again.
  exiting_ = true;
  close();
  QApplication::quit();
}

// A hidden window is not made the owner of the password dialog.
bool MainWindow::RequireLogin() { return gui::RequireLogin(isVisible() ? this : nullptr); }

void MainWindow::ShowInfo(const std::string& title, const std::string& text) {
  MessageBox::Show(this, MessageBox::Icon::kInformation, Q(title), Q(text));
}

void MainWindow::ShowWarning(const std::string& title, const std::string& text) {
  MessageBox::Show(this, MessageBox::Icon::kWarning, Q(title), Q(text));
}

void MainWindow::ShowError(const std::string& text) {
  MessageBox::Show(this, MessageBox::Icon::kError, Q(MainForm::kAppTitle), Q(text));
}

bool MainWindow::AskYesNo(const std::string& title, const std::string& text) {
  return MessageBox::AskYesNo(this, Q(title), Q(text));
}

std::optional<BackupJob> MainWindow::EditJob(const BackupJob* job) {
  // A null `job` opens an empty editor for a new job.
  JobEditorDialog editor(job, desktop_, this);
  if (editor.exec() != QDialog::Accepted) return std::nullopt;
  return editor.Job();
}

void MainWindow::StartLocalRun(const BackupJob& job) {
  // The QPointer lets the queued callback see that the window was destroyed during the run.
  QPointer<MainWindow> self(this);
  // The job is captured as a copy and the thread is detached; nothing waits for it, not even at
  // exit.
  std::thread([self, job] {
    std::string error;
    BackupResult result;
    try {
      result = MainForm::RunLocally(job);
    } catch (const std::exception& e) {
      error = e.what();
    } catch (...) {
      error = "Bilinmeyen hata.";
    }
    // Back on the window's thread: the worker touches no control.
    QMetaObject::invokeMethod(qApp, [self, result, error] {
      if (!self) return;
      self->RefreshNow();
      if (error.empty()) {
        self->ShowInfo(MainForm::kLocalRunTitle, MainForm::LocalRunReport(result));
      } else {
        self->ShowError(error);
      }
    }, Qt::QueuedConnection);
  }).detach();
}

void MainWindow::ShowHyperV() { OpenHyperVWindow(this); }

void MainWindow::BringForward() {
  show();
  // show() alone would leave a minimized window minimized.
  if (isMinimized()) showNormal();
  activateWindow();
  raise();
}

}  // namespace zeva::gui
