// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
#pragma once

#include <QMainWindow>
#include <QMargins>
#include <QTimer>
#include <memory>
#include <string>

#include "detachedJobs.h"

class QShortcut;
class TDocumentCommands;
class TOutputCommand;
struct TOutcomeText;
namespace Ui {
class TFormSelectDir;
}

// The main window: the folder tree, the path field, the Output command on a button and in the
// "操作" menu, the output pane and the status bar.
//
// The window's thread never waits for a file system: the listing runs on a thread of its own and
// its lines come into the pane as they are written (TOutputCommand), a save runs on one too
// (TDocumentCommands), and so does the folder test of a new selection. Each long job ends with an
// outcome of its own, which the window shows in one place (ShowOutcome).
class TFormSelectDir final : public QMainWindow {
  Q_OBJECT

 public:
  explicit TFormSelectDir(QWidget* parent = nullptr);
  ~TFormSelectDir() override;

  // The folder tree's selection changed: the command is enabled, and the field shows the path,
  // exactly when the selection is an existing folder; otherwise the field keeps its text. The
  // answer follows when the file system gives it; a folder that keeps the window waiting longer
  // than kFolderTestPatience leaves the command disabled, and the status bar says so, until then.
  void ShellTreeViewChange();
  // The Output command: lists the path shown in the field, not the tree's current selection. While
  // a listing runs, the same command (its caption then "停止") stops it, as Esc does.
  void ActionOutPutExecute();
  // "输出" asked for in the tree (Return, a double click, its menu): the Output command for the
  // folder selected there, as soon as its test has found it to be one.
  void OutputChosenFolder();
  // "帮助" → "关于...": the About dialog, modally.
  void N4Click();
  // "另存为..." and "打印..." (Ctrl+S, Ctrl+P, in the "操作" menu and the pane's context menu):
  // the pane's listing saved as a document or printed, while the Output command waits; enabled
  // when the pane holds a listing and nothing runs. Esc stops them as it stops a listing.
  void ActionSaveAsExecute();
  void ActionPrintExecute();

  // Opens the tree at `path` (relative to the current folder where it is not absolute) and selects
  // it there, so that ShellTreeViewChange runs as for a click; the status bar says why where that
  // cannot be done. While a listing runs, nothing happens.
  void OpenFolder(std::string path);

  // Places the window in `available`, a screen's available area: as designed where it fits, its
  // frame included; where it does not, the window takes the area and the panel's parts shrink to
  // it, and it moves in so that all of it is on screen.
  void FitIn(const QRect& available);

  bool Running() const;
  // A save or a print is under way.
  bool Documenting() const;

  static constexpr int kFolderTestPatience = 200;  // milliseconds

 protected:
  void closeEvent(QCloseEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  // One folder dropped on the window, as a file:// URL, is opened as by OpenFolder; anything else
  // is refused.
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void SetClientSize(QSize client);
  // What a job's outcome says: the status text, and the error display for what must be told.
  void ShowOutcome(const TOutcomeText& text);
  void ShowRunState();
  void UpdateAction();
  void TakeFolderAnswers();
  void FolderNotAnswering();
  // A note in the status bar, and the text it covers.
  struct TStatusNote {
    QString text;
    QString covered;
  };
  void ShowNote(TStatusNote& note, const QString& text);
  void ClearNote(TStatusNote& note);

  // The form uic makes of selectDir.ui, which only this window's own source includes; ui_ names it.
  const std::unique_ptr<Ui::TFormSelectDir> form_;
  Ui::TFormSelectDir& ui_;
  QShortcut* stopShortcut_;  // a child of the window

  // The listing's run, and the saving and printing of what it listed.
  TOutputCommand* output_;        // a child of the window
  TDocumentCommands* documents_;  // a child of the window

  kestrova::TDetachedJobs<bool> folderTests_;
  kestrova::TDetachedJobs<bool>::TTicket awaitedTest_ = 0;
  std::string testedPath_;
  bool selectionIsFolder_ = true;
  bool outputWhenAnswered_ = false;  // "输出" asked for in the tree before the test answered
  QMargins fittedFrame_;             // the frame's margins the window was last fitted with
  QTimer folderTestPatience_;
  TStatusNote folderNote_;  // while a folder keeps the folder test waiting
  TStatusNote openNote_;    // why a folder from outside could not be opened
};

// The one main window, created by the application at start-up.
extern TFormSelectDir* FormSelectDir;
