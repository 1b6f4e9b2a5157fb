// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
#pragma once

#include <QList>
#include <QTreeView>
#include <chrono>
#include <string>

#include "pathReveal.h"
#include "shellFolderModel.h"

class QAction;

// The tree of the desktop's folders that the user chooses a folder in. It raises Change for every
// new selection, including the selection of its root that it makes once it has filled itself, and
// Chosen when the user asks for the selected folder itself: Return or Enter on it, or a double
// click on its name (the arrow beside it expands and collapses it, as the keys do). A right click
// selects the folder under the pointer; its menu offers the owner's commands first
// (SetContextActions), then opens the folder in the file manager, copies its path or reads it
// again, each item with its key. Names that do not fit scroll sideways rather than being cut
// short. The selection and the keyboard focus stand out by WCAG's contrast for controls, whatever
// the desktop's colours.
//
// The tree does not follow the file system by itself. F5 and "刷新" read the selected folder again,
// with the folders above it and those expanded below it, and expanding a folder reads it again;
// rows of folders that are gone go, and where the selection was among them it moves to the folder
// that stays above them.
class TShellTreeView final : public QTreeView {
  Q_OBJECT

 public:
  explicit TShellTreeView(QWidget* parent = nullptr);
  // With `read` in place of the file system's own reading of subfolders.
  TShellTreeView(TReadSubfolders read, QWidget* parent);

  // The selected folder's full path; a virtual folder's display name; empty with no selection.
  std::string SelectedPath() const;
  TShellFolderModel& FolderModel() const { return *model_; }

  // Opens the tree at the folder `path` and selects it, as a click would (see TPathReveal); why it
  // could not comes through RevealFailed.
  void Reveal(std::string path, std::chrono::milliseconds patience = TPathReveal::kPatience);
  // Reads the selected folder again, with the folders above it, which show whether it is still
  // there, and the folders expanded below it.
  void RefreshSelected();

  void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

  // The owner's commands, first in the context menu.
  void SetContextActions(QList<QAction*> actions) { contextActions_ = std::move(actions); }

 Q_SIGNALS:
  void Change();
  void Chosen();
  void RevealFailed(const QString& message);

 protected:
  void changeEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void updateGeometries() override;

 private:
  void SelectRoot();
  void ShowSelectionClearly();
  void RefreshShown(const QModelIndex& folder);
  void FoldersGoing(const QModelIndex& parent, int first, int last);
  void CopyPath(const std::string& path) const;

  TShellFolderModel* model_;  // a child of the view
  TPathReveal* reveal_;       // a child of the view
  QAction* refresh_;          // "刷新", F5; a child of the view
  QList<QAction*> contextActions_;
};
