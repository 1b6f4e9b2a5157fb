// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
#pragma once

#include <QObject>
#include <QPersistentModelIndex>
#include <QTimer>
#include <chrono>
#include <string>
#include <vector>

#include "detachedJobs.h"

class TShellTreeView;
class TShellFolderModel;

// Opens a folder tree at a folder named by its path: expands the tree along the path and selects
// the folder, as a user would by hand. Under the desktop's own folder where the path lies inside
// it, else under "计算机" and "/". Hidden folders on the way, which the tree otherwise leaves out,
// are shown along that path.
//
// Nothing of it waits: whether the path is a folder is asked on a thread of its own, and each
// level's subfolders come when the tree has read them. It gives up, saying why through Failed,
// when the path does not exist ("不存在") or is no folder ("不是文件夹"), when a level lacks the
// next name even once read again, or when the file system keeps it waiting longer than its
// patience at any one step. It gives up without a word when the user chooses a folder in the
// meantime.
class TPathReveal final : public QObject {
  Q_OBJECT

 public:
  static constexpr std::chrono::milliseconds kPatience{10000};

  explicit TPathReveal(TShellTreeView& view);

  // Starts over for `path`; a relative path is taken from the current folder.
  void Start(std::string path, std::chrono::milliseconds patience = kPatience);
  // The tree has made its first selection, of its root: the walk may begin.
  void TreeFilled();

 Q_SIGNALS:
  void Failed(const QString& message);

 private:
  struct TTarget {
    std::string path;  // absolute and lexically normal
    bool isFolder = false;
    int error = 0;  // why it could not be looked at: ENOENT where it does not exist
  };
  enum class TPhase { kIdle, kChecking, kWalking };

  TShellFolderModel& Model() const;
  void TakeAnswers();
  void Begin();
  void Step();
  void Look();
  void FolderRead(const QModelIndex& folder);
  void Select(const QModelIndex& folder);
  void NoAnswer();
  void Fail(const QString& message);
  void Stop();

  TShellTreeView& view_;
  kestrova::TDetachedJobs<TTarget> checks_;
  kestrova::TDetachedJobs<TTarget>::TTicket awaited_ = 0;
  TPhase phase_ = TPhase::kIdle;
  bool treeFilled_ = false;
  bool selecting_ = false;
  std::string given_;               // the path as given, for the messages
  std::string path_;                // the folder, once found to be one
  QPersistentModelIndex at_;        // the level reached
  std::vector<std::string> names_;  // what leads from there to the folder
  std::size_t next_ = 0;
  bool readAgain_ = false;  // the level reached has been read again for the next name
  QTimer patience_;
};
