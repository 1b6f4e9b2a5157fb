// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
#include "selectDir.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLayout>
#include <QMimeData>
#include <QScreen>
#include <QShortcut>
#include <QWindow>
#include <algorithm>
#include <optional>
#include <utility>

#include "about.h"
#include "actionLink.h"
#include "displayText.h"
#include "documentCommands.h"
#include "errorDisplay.h"
#include "framePosition.h"
#include "menuBarStyle.h"
#include "outcomeTexts.h"
#include "outputCommand.h"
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
// Bounds of the design's parts that move or shrink where the screen is smaller than the window.
constexpr int kFieldWidth = 545;
constexpr int kButtonLeft = 640;
constexpr QSize kPanelSize(761, 510);
// Below this the window stays, however small the screen: the field, the button and a strip of
// the tree and the pane.
constexpr QSize kLeastClient(400, 200);

const QString kOutputCaption = QStringLiteral("输出");
const QString kStopCaption = QStringLiteral("停止");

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
  output_ = new TOutputCommand(*this, *ui_.RichEditOutput, *ui_.StatusBar);
  documents_ = new TDocumentCommands(*this, *ui_.RichEditOutput, *ui_.StatusBar);
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  // The client area below the menu bar is 762 x 570, the status bar's 28 included, and the window
  // keeps the size of its contents, where the screen has room for it.
  ui_.StatusBar->setFixedHeight(kStatusBarHeight);
  layout()->setSizeConstraint(QLayout::SetFixedSize);
  ui_.Splitter1->setSizes({161, 591});
  FitIn(screen()->availableGeometry());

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
  connect(output_, &TOutputCommand::RunningChanged, this, &TFormSelectDir::ShowRunState);
  connect(documents_, &TDocumentCommands::BusyChanged, this, &TFormSelectDir::ShowRunState);
  // Every job's outcome is said here, and only here.
  connect(output_, &TOutputCommand::Ended, this,
          [this](const TRunOutcome& outcome) { ShowOutcome(TextOf(outcome)); });
  connect(documents_, &TDocumentCommands::SaveEnded, this,
          [this](const TSaveOutcome& outcome) { ShowOutcome(TextOf(outcome)); });
  connect(documents_, &TDocumentCommands::PrintEnded, this,
          [this](const TPrintOutcome& outcome) { ShowOutcome(TextOf(outcome)); });
  // Ctrl+S and Ctrl+P are the window's, as Ctrl+F is the pane's. They are the shortcuts of the
  // pane's context menu's items, which show them; the menu bar's items, as designed, show none.
  QList<QAction*> paneItems;
  for (const auto& [keys, action] : {std::pair{QKeySequence::Save, ui_.ActionSaveAs},
                                     std::pair{QKeySequence::Print, ui_.ActionPrint}}) {
    auto* const item = new QAction(this);
    LinkToAction(*item, *action);
    item->setShortcut(keys);
    item->setShortcutVisibleInContextMenu(true);
    addAction(item);
    paneItems << item;
  }
  ui_.RichEditOutput->SetContextActions(paneItems);
  // Ctrl+Q closes the window as its close button does. Named outright: the platform's standard
  // Quit key is none where the keyboard scheme is Windows', as it is for some platform themes.
  auto* const close = new QAction(this);
  close->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
  addAction(close);
  connect(close, &QAction::triggered, this, &QWidget::close);
  // "输出" in the tree: Return or Enter there, a double click on a name, and the first item of its
  // context menu, which shows Return.
  auto* const treeOutput = new QAction(this);
  FollowAction(*treeOutput, *ui_.ActionOutPut);
  treeOutput->setShortcuts({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
  treeOutput->setShortcutContext(Qt::WidgetShortcut);
  treeOutput->setShortcutVisibleInContextMenu(true);
  connect(treeOutput, &QAction::triggered, this, &TFormSelectDir::OutputChosenFolder);
  ui_.ShellTreeView->SetContextActions({treeOutput});
  connect(ui_.ShellTreeView, &TShellTreeView::Chosen, this, &TFormSelectDir::OutputChosenFolder);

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
        output_->Stop();
      } else {
        documents_->Stop();
      }
    });
  });
  ShowRunState();

  folderTestPatience_.setSingleShot(true);
  folderTestPatience_.setInterval(kFolderTestPatience);
  connect(&folderTestPatience_, &QTimer::timeout, this, &TFormSelectDir::FolderNotAnswering);
}

TFormSelectDir::~TFormSelectDir() = default;

// The design's parts are placed by their bounds: those right of the path field move left by what
// the window lacks in width, and the field and the panel shrink by it; the panel, by what it lacks
// in height too. The tree keeps its width, the pane takes the rest.
void TFormSelectDir::SetClientSize(QSize client) {
  const int narrower = kClientWidth - client.width();
  const int lower = kClientHeight - client.height();
  ui_.ClientArea->setFixedSize(client.width(), client.height() - kStatusBarHeight);
  ui_.EditSelectedDir->resize(kFieldWidth - narrower, ui_.EditSelectedDir->height());
  ui_.ButtonOutput->move(kButtonLeft - narrower, ui_.ButtonOutput->y());
  ui_.Panel1->resize(kPanelSize - QSize(narrower, lower));
  ui_.Splitter1->resize(ui_.Panel1->size() - QSize(2, 2));
}

void TFormSelectDir::FitIn(const QRect& available) {
  const QMargins frame = windowHandle() != nullptr ? windowHandle()->frameMargins() : QMargins();
  fittedFrame_ = frame;
  const QSize room = available.size().shrunkBy(frame) - QSize(0, ui_.MainMenu->sizeHint().height());
  const QSize client = QSize(kClientWidth, kClientHeight).boundedTo(room).expandedTo(kLeastClient);
  SetClientSize(client);
  if (QLayout* const parts = layout()) parts->activate();
  // The designed position is the outer frame's, as the window manager draws it: a plain move()
  // would place the client area there and push the frame up by its title bar. Where the window
  // would reach past the area from there, it moves in.
  const QSize outer = size().grownBy(frame);
  const auto within = [](int at, int first, int room, int length) {
    return std::max(first, std::min(at, first + room - length));
  };
  PlaceFrameAt(*this, {within(kLeft, available.left(), available.width(), outer.width()),
                       within(kTop, available.top(), available.height(), outer.height())});
}

void TFormSelectDir::ShellTreeViewChange() {
  RunHandler([this] {
    const std::string path = ui_.ShellTreeView->SelectedPath();
    awaitedTest_ = 0;
    outputWhenAnswered_ = false;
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
      if (std::exchange(outputWhenAnswered_, false) && ui_.ActionOutPut->isEnabled()) {
        ui_.ActionOutPut->trigger();
      }
    }
  });
}

// The folder chosen in the tree is listed, once its test says it is a folder: the command, and the
// field, may still stand for the selection before, when the keys move on faster than the test.
void TFormSelectDir::OutputChosenFolder() {
  RunHandler([this] {
    if (Running()) return;
    if (awaitedTest_ != 0) {
      outputWhenAnswered_ = true;
    } else if (ui_.ActionOutPut->isEnabled()) {
      ui_.ActionOutPut->trigger();
    }
  });
}

void TFormSelectDir::FolderNotAnswering() {
  outputWhenAnswered_ = false;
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

bool TFormSelectDir::Running() const { return output_->Running(); }

bool TFormSelectDir::Documenting() const { return documents_->Busy(); }

void TFormSelectDir::ShowOutcome(const TOutcomeText& text) {
  ui_.StatusBar->SetStatusText(text.status.toStdString());
  if (!text.details.isEmpty()) ui_.StatusBar->SetDetails(text.details);
  if (!text.message.isEmpty()) ShowHandlerError(text.message.toStdString());
}

// The command is there to stop a running listing, and otherwise to start one on a folder once a
// save or print of the last one is done.
void TFormSelectDir::UpdateAction() {
  ui_.ActionOutPut->setEnabled(Running() || (selectionIsFolder_ && !Documenting()));
}

void TFormSelectDir::ActionOutPutExecute() {
  RunHandler([this] {
    if (Running()) {
      output_->Stop();
    } else {
      output_->Start(ui_.EditSelectedDir->Path());
    }
  });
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

// The frame's margins are known only once the window manager has framed the shown window: where
// the frame then reaches past the screen's available area, the window is fitted again.
void TFormSelectDir::moveEvent(QMoveEvent* event) {
  QMainWindow::moveEvent(event);
  const QRect available = screen()->availableGeometry();
  if (isVisible() && windowHandle()->frameMargins() != fittedFrame_ &&
      !available.contains(frameGeometry())) {
    FitIn(available);
  }
}

void TFormSelectDir::closeEvent(QCloseEvent* event) {
  output_->Stop();
  documents_->Stop();
  QMainWindow::closeEvent(event);
}

void TFormSelectDir::N4Click() {
  RunHandler([] { FormAbout->exec(); });
}

void TFormSelectDir::ActionSaveAsExecute() {
  RunHandler([this] {
    if (!Running()) documents_->Save(output_->ListedPath(), output_->ListedNotes());
  });
}

void TFormSelectDir::ActionPrintExecute() {
  RunHandler([this] {
    if (!Running()) documents_->Print(output_->ListedPath());
  });
}
