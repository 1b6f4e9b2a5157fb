// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
#pragma once

#include <QAbstractItemModel>
#include <QIcon>
#include <QString>
#include <cstddef>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>
#include <unordered_map>

#include "folderReader.h"
#include "folderRow.h"

// Reads one folder's subfolders, in the order the tree shows them. It runs on a reading thread of
// its own, so it must touch nothing but its arguments and what it owns.
using TReadSubfolders =
    std::function<kestrova::tree::TFolderRows(const std::string& folder, std::stop_token stop)>;

// The subfolders the tree shows (see ReadSubfolders), sorted as a person looks for them.
kestrova::tree::TFolderRows ReadSortedSubfolders(const std::string& folder, std::stop_token stop);

// The folders of the desktop as a tree: the root "桌面" stands for the desktop folder (the home
// folder where there is none); under it the virtual "计算机" with "/" and the mounted volumes, the
// home folder, then the desktop folder's own subfolders. A folder's subfolders are read when the
// view first asks for them, on a thread of their own: until they are in, the folder holds one
// disabled row, "正在读取...". The model does not follow later changes by itself: Refresh reads a
// folder again when asked to.
class TShellFolderModel final : public QAbstractItemModel {
  Q_OBJECT

 public:
  explicit TShellFolderModel(QObject* parent = nullptr,
                             TReadSubfolders read = ReadSortedSubfolders);
  ~TShellFolderModel() override;

  // The folder's full path, raw bytes; for a virtual folder its display name in UTF-8; empty for
  // the row that stands for a reading.
  std::string Path(const QModelIndex& index) const;
  bool IsFileSystemFolder(const QModelIndex& index) const;
  // The folder's subfolders are being read, or read again, or are not all in the model yet.
  bool IsReading(const QModelIndex& index) const;
  // The row of `parent` that stands for the folder `path`; invalid where there is none.
  QModelIndex FindChild(const QModelIndex& parent, std::string_view path) const;

  // Shows the hidden folders (names beginning with ".") on the absolute, lexically normal `path`,
  // which the tree otherwise leaves out as the listing does, from each folder's next reading on:
  // those of this one path, in place of those of the path before.
  void ShowHiddenAlong(std::string path) { hiddenPath_ = std::move(path); }

  // Reads a folder's subfolders again, off the window's thread, and brings its rows in line with
  // what is there now: the rows of subfolders that are gone go (FoldersGoing tells of them first),
  // new ones come in their places, and the rows that stay are kept with all beneath them. The
  // rows shown meanwhile stay. Nothing happens to a folder that has not been read yet (reading it
  // is yet to come), one being read, or a virtual one.
  void Refresh(const QModelIndex& folder);

  QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool hasChildren(const QModelIndex& parent = {}) const override;
  bool canFetchMore(const QModelIndex& parent) const override;
  void fetchMore(const QModelIndex& parent) override;

 Q_SIGNALS:
  // The rows `first` to `last` of `parent` are about to go, their folders gone.
  void FoldersGoing(const QModelIndex& parent, int first, int last);
  // All of the folder's subfolders that a reading found are in the model.
  void FolderRead(const QModelIndex& folder);

 private:
  struct TNode;
  TNode* NodeOf(const QModelIndex& index) const;
  QModelIndex IndexOf(TNode& node) const;
  TNode& AddChild(TNode& parent, QString name, std::string path, QIcon icon, bool virtualFolder);
  std::unique_ptr<TNode> NewFolderNode(TNode& parent, kestrova::tree::TFolderRow& row) const;
  void StartReading(TNode& node);
  kestrova::tree::TFolderReader::TTicket StartJob(TNode& node);
  void TakeReadings();
  void FinishReading(TNode& node, kestrova::tree::TFolderRows rows);
  void MergeReading(TNode& node, kestrova::tree::TFolderRows rows);
  void RemoveChildren(TNode& node, std::size_t first, std::size_t end);
  void InsertChildren(TNode& node, std::size_t at, kestrova::tree::TFolderRows& rows,
                      std::size_t first, std::size_t end);
  void ReceiveArrived(TNode& node, kestrova::tree::TFolderRows rows);
  void AddArrived(TNode& node);
  void DoneReading(TNode& node);

  QIcon folderIcon_;
  std::unique_ptr<TNode> invisibleRoot_;
  TReadSubfolders read_;
  std::string hiddenPath_;
  // Each reading's folder, by a persistent index, so that a folder whose row goes while it is read
  // is not reported to.
  std::unordered_map<kestrova::tree::TFolderReader::TTicket, QPersistentModelIndex> readings_;
  // Last, so that it goes first: no reading reports to a model that is being taken apart.
  std::unique_ptr<kestrova::tree::TFolderReader> reader_;
};
