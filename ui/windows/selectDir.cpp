// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
#include "selectDir.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLayout>
#include <QLocale>
#include <QMimeData>
#include <QShortcut>
#include <optional>

#include "about.h"
#include "actionLink.h"
#include "displayText.h"
#include "documentCommands.h"
#include "errorDisplay.h"
#include "framePosition.h"
#include "menuBarStyle.h"
#include "outputDirTree.h"
#include "pathEncoding.h"
#include "posixDirSource.h"
#include "ui_selectDir.h"

TFormSelectDir* FormSelectDir = nullptr;

namespace {

constexpr int kLeft = 129;
constexpr int kTop = 70;
constexpr int kClientWidth = 762;
constexpr int kClientHeight = 570;
constexpr int kStatusBarHeight = 28;

// While a listing runs, its lines are taken this often, and for at most this long at a time, so
// that the window answers input between turns; the progress is shown a few times a second.
constexpr int kTakeEvery = 10;  // milliseconds
constexpr auto kTakeFor = std::chrono::milliseconds(12);
constexpr qint64 kProgressEvery = 250;

const QString kOutputCaption = QStringLiteral("输出");
const QString kStopCaption = QStringLiteral("停止");

QString Count(std::uint64_t number) {
  return QLocale(QLocale::Chinese, QLocale::China).toString(static_cast<qulonglong>(number));
}

// "正在输出... 已输出 123,456 行，2,345 个文件夹（按 Esc 停止）"
std::string ProgressText(std::size_t lines, std::uint64_t folders) {
  return QStringLiteral("%1 已输出 %2 行，%3 个文件夹（按 Esc 停止）")
      .arg(QString::fromUtf8(kestrova::kStatusRunning.data(),
                             static_cast<qsizetype>(kestrova::kStatusRunning.size())),
           Count(lines), Count(folders))
      .toStdString();
}

// The one local path that a drag carries as a file:// URL in its text/uri-list, bytes kept.
std::optional<std::string> DroppedPath(const QMimeData& mime) {
  const QByteArray list = mime.data(QStringLiteral("text/uri-list"));
  std::optional<std::string> path;
  for (QByteArray line : list.split('\n')) {
    line = line.trimmed();
    if (line.isEmpty() || line.startsWith('#')) continue;
    if (path) return std::nullopt;  // one folder at a time
    path = kestrova::tree::PathOfFileUrl(std::string_view(line.constData(), line.size()));
    if (!path) return std::nullopt;
  }
  return path;
}

std::string StoppedText(std::size_t lines, std::uint64_t folders) {
  return QStringLiteral("输出已停止：已输出 %1 行，%2 个文件夹")
      .arg(Count(lines), Count(folders))
      .toStdString();
}

// "输出完成！", and after it how many folders could be read only in part, if any:
// "输出完成！（3 个文件夹未能完整读取）"
std::string DoneText(const std::string& done, std::uint64_t partlyRead) {
  if (partlyRead == 0) return done;
  return done + QStringLiteral("（%1 个文件夹未能完整读取）").arg(Count(partlyRead)).toStdString();
}

}  // namespace

TFormSelectDir::TFormSelectDir(QWidget* parent)
    : QMainWindow(parent),
      form_(std::make_unique<Ui::TFormSelectDir>()),
      ui_(*form_),
      folderTests_([this] {
        // On the folder test's thread: only the news crosses, as a queued call.
        QMetaObject::invokeMethod(this, &TFormSelectDir::TakeFolderAnswers, Qt::QueuedConnection);
      }) {
  ui_.setupUi(this);
  documents_ = new TDocumentCommands(*this, *ui_.RichEditOutput, *ui_.StatusBar);
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  // The client area below the menu bar is 762 x 570, the status bar's 28 included, and the window
  // keeps the size of its contents.
  ui_.ClientArea->setFixedSize(kClientWidth, kClientHeight - kStatusBarHeight);
  ui_.StatusBar->setFixedHeight(kStatusBarHeight);
  layout()->setSizeConstraint(QLayout::SetFixedSize);
  ui_.Splitter1->setSizes({161, 591});
  // The designed position is the outer frame's, as the window manager draws it: a plain move()
  // would place the client area there and push the frame up by its title bar.
  PlaceFrameAt(*this, {kLeft, kTop});

  LinkToAction(*ui_.ButtonOutput, *ui_.ActionOutPut);
  LinkToAction(*ui_.N3, *ui_.ActionOutPut);
  connect(ui_.ShellTreeView, &TShellTreeView::Change, this, &TFormSelectDir::ShellTreeViewChange);
  connect(ui_.ShellTreeView, &TShellTreeView::RevealFailed, this,
          [this](const QString& message) { ShowNote(openNote_, message); });
  setAcceptDrops(true);
  connect(ui_.ActionOutPut, &QAction::triggered, this, &TFormSelectDir::ActionOutPutExecute);
  connect(ui_.N4, &QAction::triggered, this, &TFormSelectDir::N4Click);
  connect(ui_.ActionSaveAs, &QAction::triggered, this, &TFormSelectDir::ActionSaveAsExecute);
  connect(ui_.ActionPrint, &QAction::triggered, this, &TFormSelectDir::ActionPrintExecute);
  ui_.RichEditOutput->SetContextActions({ui_.ActionSaveAs, ui_.ActionPrint});
  connect(documents_, &TDocumentCommands::BusyChanged, this, &TFormSelectDir::ShowRunState);
  // Ctrl+S and Ctrl+P are the window's, as Ctrl+F is the pane's: the menu items show no key.
  for (const auto& [keys, action] : {std::pair{QKeySequence::Save, ui_.ActionSaveAs},
                                     std::pair{QKeySequence::Print, ui_.ActionPrint}}) {
    connect(new QShortcut(QKeySequence(keys), this), &QShortcut::activated, action, [action] {
      if (action->isEnabled()) action->trigger();
    });
  }

  // Return and Enter press the focused "输出" as Space does.
  ui_.ButtonOutput->setAutoDefault(true);
  // F10 opens the first menu, as it does in the desktop's other windows; the menu items
  // themselves keep no shortcut. A lone Alt reaches the menu bar through the style, which shows
  // where the keyboard is.
  auto* const menuBarStyle = new TMenuBarStyle;
  menuBarStyle->setParent(ui_.MainMenu);
  ui_.MainMenu->setStyle(menuBarStyle);
  // Its first item comes highlighted, so that F10 then Return runs "输出".
  connect(new QShortcut(QKeySequence(Qt::Key_F10), this), &QShortcut::activated, this, [this] {
    ui_.MainMenu->setActiveAction(ui_.N1->menuAction());
    if (!ui_.N1->actions().isEmpty()) ui_.N1->setActiveAction(ui_.N1->actions().front());
  });

  // Esc stops a running listing, a save or a print wherever the focus is in the window.
  stopShortcut_ = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  stopShortcut_->setEnabled(false);
  connect(stopShortcut_, &QShortcut::activated, this, [this] {
    RunHandler([this] {
      if (Running()) {
        StopRun();
      } else {
        documents_->Stop();
      }
    });
  });
  ShowRunState();

  runTimer_.setSingleShot(true);
  connect(&runTimer_, &QTimer::timeout, this, &TFormSelectDir::TakeLines);
  folderTestPatience_.setSingleShot(true);
  folderTestPatience_.setInterval(kFolderTestPatience);
  connect(&folderTestPatience_, &QTimer::timeout, this, &TFormSelectDir::FolderNotAnswering);
}

TFormSelectDir::~TFormSelectDir() = default;

void TFormSelectDir::ShellTreeViewChange() {
  RunHandler([this] {
    const std::string path = ui_.ShellTreeView->SelectedPath();
    awaitedTest_ = 0;
    folderTestPatience_.stop();
    ClearNote(folderNote_);
    ClearNote(openNote_);
    // A display name such as "计算机" must not pass for a folder that happens to carry that name
    // in the current directory: only an absolute path names a folder.
    if (!path.starts_with('/')) {
      selectionIsFolder_ = false;
      UpdateAction();
      return;
    }
    awaitedTest_ =
        folderTests_.Start([path](std::stop_token) { return kestrova::IsExistingFolder(path); });
    testedPath_ = path;
    folderTestPatience_.start();
  });
}

void TFormSelectDir::TakeFolderAnswers() {
  RunHandler([this] {
    for (const auto& [ticket, isFolder] : folderTests_.TakeFinished()) {
      if (ticket != awaitedTest_) continue;  // a selection since made
      awaitedTest_ = 0;
      folderTestPatience_.stop();
      ClearNote(folderNote_);
      selectionIsFolder_ = isFolder;
      if (isFolder) ui_.EditSelectedDir->SetPath(testedPath_);
      UpdateAction();
    }
  });
}

void TFormSelectDir::FolderNotAnswering() {
  selectionIsFolder_ = false;
  UpdateAction();
  ShowNote(folderNote_, QStringLiteral("正在等待文件夹响应：%1")
                            .arg(QString::fromStdString(kestrova::DisplayText(testedPath_))));
}

void TFormSelectDir::ShowNote(TStatusNote& note, const QString& text) {
  ClearNote(note);
  note = {text, ui_.StatusBar->StatusText()};
  ui_.StatusBar->SetStatusText(text.toStdString());
}

// A note goes with what it told of, unless the status bar has moved on since.
void TFormSelectDir::ClearNote(TStatusNote& note) {
  if (note.text.isEmpty()) return;
  if (ui_.StatusBar->StatusText() == note.text) {
    ui_.StatusBar->SetStatusText(note.covered.toStdString());
  }
  note = {};
}

bool TFormSelectDir::Documenting() const { return documents_->Busy(); }

// The command is there to stop a running listing, and otherwise to start one on a folder once a
// save or print of the last one is done.
void TFormSelectDir::UpdateAction() {
  ui_.ActionOutPut->setEnabled(Running() || (selectionIsFolder_ && !Documenting()));
}

void TFormSelectDir::ActionOutPutExecute() {
  RunHandler([this] {
    if (Running()) {
      StopRun();
    } else {
      StartRun();
    }
  });
}

void TFormSelectDir::StartRun() {
  // The first two steps of the command show at once; the rest comes from the run's thread.
  ui_.StatusBar->SetStatusText(kestrova::kStatusRunning);
  ui_.RichEditOutput->Clear();
  listedPath_ = ui_.EditSelectedDir->Path();
  run_ = std::make_unique<kestrova::TOutputRun>(listedPath_);
  runStatus_ = {};
  sinceProgress_.start();
  ShowRunState();
  runTimer_.start(kTakeEvery);
}

void TFormSelectDir::TakeLines() {
  if (!run_) return;
  kestrova::TLineHandOff::TReplayed taken;
  try {
    taken = run_->Replay(*ui_.RichEditOutput, runStatus_, kTakeFor);
  } catch (const std::exception& error) {
    // The pane is full: the run ends where it stands, and the lines so far stay.
    EndRun();
    ui_.StatusBar->SetStatusText(kestrova::kStatusRunning);
    ShowHandlerError(error.what());
    return;
  }
  if (taken.finished) {
    const std::uint64_t partlyRead = run_->FoldersReadInPart();
    EndRun();
    if (taken.error) {
      // A failure ends the command before its last step: the status stays as it was.
      ui_.StatusBar->SetStatusText(kestrova::kStatusRunning);
      ShowHandlerError(*taken.error);
    } else {
      ui_.StatusBar->SetStatusText(DoneText(runStatus_.Text(), partlyRead));
    }
    return;
  }
  if (sinceProgress_.elapsed() >= kProgressEvery) {
    sinceProgress_.restart();
    ui_.StatusBar->SetStatusText(
        ProgressText(ui_.RichEditOutput->LineCount(), run_->FoldersEntered()));
  }
  runTimer_.start(taken.more ? 0 : kTakeEvery);
}

void TFormSelectDir::StopRun() {
  if (!run_) return;
  const std::size_t lines = ui_.RichEditOutput->LineCount();
  const std::uint64_t folders = run_->FoldersEntered();
  EndRun();
  ui_.StatusBar->SetStatusText(StoppedText(lines, folders));
}

// Whatever the run's thread is doing, the window is done with it: it is never waited for.
void TFormSelectDir::EndRun() {
  run_.reset();
  runTimer_.stop();
  ShowRunState();
}

// While a listing runs, the command stops it, and the tree and the About dialog wait. A listing
// is saved or printed once it is whole, one at a time.
void TFormSelectDir::ShowRunState() {
  const bool running = Running();
  ui_.ActionOutPut->setText(running ? kStopCaption : kOutputCaption);
  UpdateAction();
  ui_.ShellTreeView->setEnabled(!running);
  ui_.N4->setEnabled(!running);
  ui_.RichEditOutput->SetFindAllowed(!running);
  const bool documentable = !running && !Documenting() && ui_.RichEditOutput->LineCount() > 0;
  ui_.ActionSaveAs->setEnabled(documentable);
  ui_.ActionPrint->setEnabled(documentable);
  stopShortcut_->setEnabled(running || Documenting());
}

void TFormSelectDir::OpenFolder(std::string path) {
  if (Running()) return;
  ClearNote(openNote_);
  ui_.ShellTreeView->Reveal(std::move(path));
}

// The drag is taken or refused on what it carries alone: whether the path is a folder is asked
// off the window's thread once it is dropped, and the status bar says if it is not.
void TFormSelectDir::dragEnterEvent(QDragEnterEvent* event) {
  if (!Running() && DroppedPath(*event->mimeData())) {
    event->acceptProposedAction();
  } else {
    event->ignore();
  }
}

void TFormSelectDir::dragMoveEvent(QDragMoveEvent* event) {
  if (Running()) {
    event->ignore();
  } else {
    event->acceptProposedAction();
  }
}

void TFormSelectDir::dropEvent(QDropEvent* event) {
  RunHandler([&] {
    std::optional<std::string> path = DroppedPath(*event->mimeData());
    if (Running() || !path) return event->ignore();
    event->acceptProposedAction();
    OpenFolder(std::move(*path));
  });
}

void TFormSelectDir::closeEvent(QCloseEvent* event) {
  StopRun();
  documents_->Stop();
  QMainWindow::closeEvent(event);
}

void TFormSelectDir::N4Click() {
  RunHandler([] { FormAbout->exec(); });
}

void TFormSelectDir::ActionSaveAsExecute() {
  RunHandler([this] {
    if (!Running()) documents_->Save(listedPath_);
  });
}

void TFormSelectDir::ActionPrintExecute() {
  RunHandler([this] {
    if (!Running()) documents_->Print(listedPath_);
  });
}
