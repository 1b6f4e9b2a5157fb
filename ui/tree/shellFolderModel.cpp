// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
#include "shellFolderModel.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileIconProvider>
#include <QStandardPaths>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "displayText.h"
#include "errorDisplay.h"
#include "folderOrder.h"
#include "folderPath.h"
#include "pathEncoding.h"
#include "posixDirSource.h"
#include "subfolders.h"
#include "volumes.h"

using kestrova::tree::TFolderReader;
using kestrova::tree::TFolderRows;

struct TShellFolderModel::TNode {
  // kReading: read for the first time, a placeholder row standing for it; kRefreshing: read again,
  // its rows shown meanwhile; kArriving: read, its rows going in a batch at a time.
  enum class TState { kUnread, kReading, kRefreshing, kArriving, kRead };
  QString name;
  std::string path;
  QIcon icon;
  bool virtualFolder = false;
  bool placeholder = false;  // the row that stands for a reading
  TState state = TState::kUnread;
  TFolderRows arrived;  // subfolders read but not yet in the model, in order
  std::size_t nextArrived = 0;
  TNode* parent = nullptr;
  int row = 0;
  std::vector<std::unique_ptr<TNode>> children;
  std::size_t fixedRows = 0;  // leading rows that no reading gives, such as "计算机"
  bool readAgain = false;     // asked to be read again while a reading was under way
};

namespace {

const QString kReadingText = QStringLiteral("正在读取...");

// The rows of a big folder go in a batch at a time, the event loop running in between, so that
// the window never waits for the whole folder; a batch ends after this long.
constexpr qint64 kBatchNanoseconds = 4'000'000;

QString Shown(const std::string& utf8) { return QString::fromStdString(utf8); }

// A tool tip is read as markup whenever it looks like some: a name goes in as escaped text of a
// tip that is markup from the start, so that it always shows as it is, on one line.
QString PlainTip(const QString& text) {
  return QStringLiteral("<p style=\"white-space:pre\">") + text.toHtmlEscaped() +
         QStringLiteral("</p>");
}

std::string Encoded(const QString& path) { return QFile::encodeName(path).toStdString(); }

// The home folder as the environment gives it, byte for byte: a name that is not UTF-8 would not
// survive a round trip through QString.
std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return home;
  return Encoded(QDir::homePath());
}

std::string LastName(std::string path) {
  while (path.size() > 1 && path.ends_with('/')) path.pop_back();
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos || path.size() == 1 ? path : path.substr(slash + 1);
}

// The hidden folder on `path` that lies in `folder`, if there is one and it is a folder, among the
// subfolders read there, in the order the tree shows them.
void AddHiddenOnPath(TFolderRows& rows, const std::string& folder, const std::string& path) {
  const auto names = kestrova::tree::NamesBelow(kestrova::tree::LexicallyNormal(folder), path);
  if (!names || names->empty() || !names->front().starts_with('.')) return;
  std::string hidden = kestrova::tree::JoinPath(folder, names->front());
  if (!kestrova::IsExistingFolder(hidden)) return;
  rows.push_back({std::move(hidden), kestrova::DisplayText(names->front())});
  kestrova::tree::SortForPeople(rows);
}

}  // namespace

TFolderRows ReadSortedSubfolders(const std::string& folder, std::stop_token stop) {
  TFolderRows rows = kestrova::tree::ReadSubfolders(folder, stop);
  if (!stop.stop_requested()) kestrova::tree::SortForPeople(rows);
  return rows;
}

TShellFolderModel::TShellFolderModel(QObject* parent, TReadSubfolders read)
    : QAbstractItemModel(parent),
      invisibleRoot_(std::make_unique<TNode>()),
      read_(std::move(read)),
      reader_(std::make_unique<kestrova::tree::TFolderReader>([this] {
        // On a reading's thread: only the news crosses, as a queued call.
        QMetaObject::invokeMethod(this, &TShellFolderModel::TakeReadings, Qt::QueuedConnection);
      })) {
  const QFileIconProvider icons;
  folderIcon_ = icons.icon(QAbstractFileIconProvider::Folder);
  const std::string home = HomeFolder();
  const QString desktopLocation = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
  const std::string desktop = QDir(desktopLocation).exists() ? Encoded(desktopLocation) : home;

  invisibleRoot_->state = TNode::TState::kRead;
  TNode& root = AddChild(*invisibleRoot_, QStringLiteral("桌面"), desktop,
                         icons.icon(QAbstractFileIconProvider::Desktop), false);

  TNode& computer = AddChild(root, QStringLiteral("计算机"), "计算机",
                             icons.icon(QAbstractFileIconProvider::Computer), true);
  computer.state = TNode::TState::kRead;
  const QIcon drive = icons.icon(QAbstractFileIconProvider::Drive);
  AddChild(computer, QStringLiteral("/"), "/", drive, false);
  for (kestrova::tree::TFolderRow& volume : kestrova::tree::MountedVolumes()) {
    AddChild(computer, Shown(volume.shown), std::move(volume.path), drive, false);
  }

  AddChild(root, Shown(kestrova::DisplayText(LastName(home))), home, folderIcon_, false);
  root.fixedRows = root.children.size();
  // The desktop's own subfolders follow once read; a failure to start the reading leaves the root
  // unread, and expanding it tries again.
  RunHandler([&] { StartReading(root); });
}

TShellFolderModel::~TShellFolderModel() { reader_.reset(); }

TShellFolderModel::TNode& TShellFolderModel::AddChild(TNode& parent, QString name, std::string path,
                                                      QIcon icon, bool virtualFolder) {
  auto node = std::make_unique<TNode>();
  node->name = std::move(name);
  node->path = std::move(path);
  node->icon = std::move(icon);
  node->virtualFolder = virtualFolder;
  node->parent = &parent;
  node->row = static_cast<int>(parent.children.size());
  parent.children.push_back(std::move(node));
  return *parent.children.back();
}

TShellFolderModel::TNode* TShellFolderModel::NodeOf(const QModelIndex& index) const {
  return index.isValid() ? static_cast<TNode*>(index.internalPointer()) : invisibleRoot_.get();
}

QModelIndex TShellFolderModel::IndexOf(TNode& node) const {
  return &node == invisibleRoot_.get() ? QModelIndex() : createIndex(node.row, 0, &node);
}

std::string TShellFolderModel::Path(const QModelIndex& index) const {
  return index.isValid() ? NodeOf(index)->path : std::string();
}

bool TShellFolderModel::IsFileSystemFolder(const QModelIndex& index) const {
  return index.isValid() && !NodeOf(index)->virtualFolder;
}

bool TShellFolderModel::IsReading(const QModelIndex& index) const {
  const TNode::TState state = NodeOf(index)->state;
  return state != TNode::TState::kUnread && state != TNode::TState::kRead;
}

QModelIndex TShellFolderModel::FindChild(const QModelIndex& parent, std::string_view path) const {
  for (const auto& child : NodeOf(parent)->children) {
    if (!child->placeholder && child->path == path) return createIndex(child->row, 0, child.get());
  }
  return {};
}

QModelIndex TShellFolderModel::index(int row, int column, const QModelIndex& parent) const {
  const TNode* node = NodeOf(parent);
  if (column != 0 || row < 0 || row >= static_cast<int>(node->children.size())) return {};
  return createIndex(row, 0, node->children[static_cast<std::size_t>(row)].get());
}

QModelIndex TShellFolderModel::parent(const QModelIndex& child) const {
  if (!child.isValid()) return {};
  return IndexOf(*NodeOf(child)->parent);
}

int TShellFolderModel::rowCount(const QModelIndex& parent) const {
  return static_cast<int>(NodeOf(parent)->children.size());
}

int TShellFolderModel::columnCount(const QModelIndex&) const { return 1; }

QVariant TShellFolderModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const TNode* node = NodeOf(index);
  switch (role) {
    case Qt::DisplayRole:
      return node->name;
    case Qt::DecorationRole:
      return node->icon;
    case Qt::ToolTipRole:
      if (node->placeholder) return {};
      return PlainTip(node->virtualFolder ? node->name : Shown(kestrova::DisplayText(node->path)));
    default:
      return {};
  }
}

// The row that stands for a reading can be neither chosen nor reached with the keys.
Qt::ItemFlags TShellFolderModel::flags(const QModelIndex& index) const {
  if (!index.isValid() || NodeOf(index)->placeholder) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

// An unread folder may have subfolders: it shows an expander until reading it finds none.
bool TShellFolderModel::hasChildren(const QModelIndex& parent) const {
  const TNode* node = NodeOf(parent);
  return node->state == TNode::TState::kUnread || !node->children.empty();
}

bool TShellFolderModel::canFetchMore(const QModelIndex& parent) const {
  return NodeOf(parent)->state == TNode::TState::kUnread;
}

void TShellFolderModel::fetchMore(const QModelIndex& parent) {
  // The view calls this from its event handling, which no exception may cross.
  RunHandler([&] {
    TNode* node = NodeOf(parent);
    if (node->state == TNode::TState::kUnread) StartReading(*node);
  });
}

TFolderReader::TTicket TShellFolderModel::StartJob(TNode& node) {
  const auto ticket = reader_->Start(
      [read = read_, folder = node.path, hidden = hiddenPath_](std::stop_token stop) {
        TFolderRows rows = read(folder, stop);
        if (!hidden.empty() && !stop.stop_requested()) AddHiddenOnPath(rows, folder, hidden);
        return rows;
      });
  readings_.emplace(ticket, QPersistentModelIndex(IndexOf(node)));
  return ticket;
}

void TShellFolderModel::StartReading(TNode& node) {
  StartJob(node);
  node.state = TNode::TState::kReading;
  const int row = static_cast<int>(node.children.size());
  beginInsertRows(IndexOf(node), row, row);
  TNode& placeholder = AddChild(node, kReadingText, std::string(), QIcon(), true);
  placeholder.placeholder = true;
  placeholder.state = TNode::TState::kRead;  // nothing to read beneath it, no expander
  endInsertRows();
}

void TShellFolderModel::Refresh(const QModelIndex& folder) {
  RunHandler([&] {
    TNode* node = NodeOf(folder);
    if (!folder.isValid() || node->virtualFolder || node->state == TNode::TState::kUnread) return;
    // A reading under way may have looked at the folder before what the user wants seen: it is
    // read once more when that reading is in.
    if (node->state != TNode::TState::kRead) {
      node->readAgain = true;
      return;
    }
    StartJob(*node);
    node->state = TNode::TState::kRefreshing;
  });
}

void TShellFolderModel::TakeReadings() {
  RunHandler([&] {
    for (auto& [ticket, rows] : reader_->TakeFinished()) {
      const auto reading = readings_.find(ticket);
      if (reading == readings_.end()) continue;
      const QPersistentModelIndex folder = reading->second;
      readings_.erase(reading);
      if (!folder.isValid()) continue;  // its row went while it was read
      TNode& node = *NodeOf(folder);
      if (node.state == TNode::TState::kRefreshing) {
        MergeReading(node, std::move(rows));
      } else {
        FinishReading(node, std::move(rows));
      }
    }
  });
}

void TShellFolderModel::FinishReading(TNode& node, TFolderRows rows) {
  const QModelIndex index = IndexOf(node);
  const int last = static_cast<int>(node.children.size()) - 1;
  beginRemoveRows(index, last, last);
  node.children.pop_back();
  endRemoveRows();
  ReceiveArrived(node, std::move(rows));
}

// The rows read go in after those the folder has, a batch at a time.
void TShellFolderModel::ReceiveArrived(TNode& node, TFolderRows rows) {
  if (rows.empty()) {
    DoneReading(node);
    return;
  }
  node.arrived = std::move(rows);
  node.nextArrived = 0;
  node.state = TNode::TState::kArriving;
  AddArrived(node);
}

void TShellFolderModel::DoneReading(TNode& node) {
  node.state = TNode::TState::kRead;
  const QModelIndex index = IndexOf(node);
  // Where the folder turned out to have no rows, the expander goes: tell the view.
  if (node.children.empty()) Q_EMIT dataChanged(index, index);
  const bool again = std::exchange(node.readAgain, false);
  const QPersistentModelIndex folder(index);
  Q_EMIT FolderRead(index);
  if (again && folder.isValid()) Refresh(folder);
}

// The folder's rows are brought in line with a new reading of it. Rows that stay are kept, with
// all beneath them and their place, so that what is expanded or selected there stays so.
void TShellFolderModel::MergeReading(TNode& node, TFolderRows rows) {
  // Both lists come in the same order, and mostly they differ by a few folders if at all: the
  // rows that the two begin and end with alike are passed over by a plain comparison, and only
  // those between are looked up, which for a big folder is what takes the time.
  std::size_t head = 0;
  std::size_t tail = 0;
  {
    const std::size_t had = node.children.size() - node.fixedRows;
    const auto same = [&](std::size_t child, std::size_t row) {
      return node.children[node.fixedRows + child]->path == rows[row].path;
    };
    while (head < had && head < rows.size() && same(head, head)) ++head;
    while (tail < had - head && tail < rows.size() - head &&
           same(had - 1 - tail, rows.size() - 1 - tail)) {
      ++tail;
    }
  }
  const std::size_t first = node.fixedRows + head;  // the first row that may change
  const std::size_t rowsEnd = rows.size() - tail;   // and the reading's rows that may be new
  {
    std::unordered_set<std::string_view> found;
    found.reserve(rowsEnd - head);
    for (std::size_t row = head; row < rowsEnd; ++row) found.insert(rows[row].path);
    const auto gone = [&](std::size_t at) { return !found.contains(node.children[at]->path); };
    // From the last row up, so that the runs still to go keep their places.
    for (std::size_t end = node.children.size() - tail; end > first;) {
      if (!gone(end - 1)) {
        --end;
        continue;
      }
      std::size_t begin = end - 1;
      while (begin > first && gone(begin - 1)) --begin;
      RemoveChildren(node, begin, end);
      end = begin;
    }
  }
  if (node.children.size() == node.fixedRows) {
    // Nothing stayed: the rows go in as after a first reading.
    ReceiveArrived(node, std::move(rows));
    return;
  }

  std::unordered_map<std::string_view, const TNode*> kept;
  const std::size_t keptEnd = node.children.size() - tail;
  kept.reserve(keptEnd - first);
  for (std::size_t at = first; at < keptEnd; ++at) {
    kept.emplace(node.children[at]->path, node.children[at].get());
  }
  // Each new folder goes after the last kept row that comes before it in the reading's order.
  std::size_t at = first;
  for (std::size_t next = head; next < rowsEnd;) {
    if (const auto stays = kept.find(rows[next].path); stays != kept.end()) {
      at = std::max(at, static_cast<std::size_t>(stays->second->row) + 1);
      ++next;
      continue;
    }
    std::size_t end = next + 1;
    while (end < rowsEnd && !kept.contains(rows[end].path)) ++end;
    InsertChildren(node, at, rows, next, end);
    at += end - next;
    next = end;
  }
  DoneReading(node);
}

void TShellFolderModel::RemoveChildren(TNode& node, std::size_t first, std::size_t end) {
  const QModelIndex index = IndexOf(node);
  const int firstRow = static_cast<int>(first);
  const int lastRow = static_cast<int>(end) - 1;
  Q_EMIT FoldersGoing(index, firstRow, lastRow);
  beginRemoveRows(index, firstRow, lastRow);
  node.children.erase(node.children.begin() + static_cast<std::ptrdiff_t>(first),
                      node.children.begin() + static_cast<std::ptrdiff_t>(end));
  for (std::size_t at = first; at < node.children.size(); ++at) {
    node.children[at]->row = static_cast<int>(at);
  }
  endRemoveRows();
}

void TShellFolderModel::InsertChildren(TNode& node, std::size_t at, TFolderRows& rows,
                                       std::size_t first, std::size_t end) {
  const int firstRow = static_cast<int>(at);
  beginInsertRows(IndexOf(node), firstRow, firstRow + static_cast<int>(end - first) - 1);
  std::vector<std::unique_ptr<TNode>> added;
  added.reserve(end - first);
  for (std::size_t next = first; next < end; ++next) {
    added.push_back(NewFolderNode(node, rows[next]));
  }
  node.children.insert(node.children.begin() + static_cast<std::ptrdiff_t>(at),
                       std::make_move_iterator(added.begin()),
                       std::make_move_iterator(added.end()));
  for (std::size_t row = at; row < node.children.size(); ++row) {
    node.children[row]->row = static_cast<int>(row);
  }
  endInsertRows();
}

std::unique_ptr<TShellFolderModel::TNode> TShellFolderModel::NewFolderNode(
    TNode& parent, kestrova::tree::TFolderRow& row) const {
  auto node = std::make_unique<TNode>();
  node->name = Shown(row.shown);
  node->path = std::move(row.path);
  node->icon = folderIcon_;
  node->parent = &parent;
  return node;
}

void TShellFolderModel::AddArrived(TNode& node) {
  QElapsedTimer batch;
  batch.start();
  // Rows go in by the hundred, so that the views hear of few insertions; the batch ends when its
  // time is up.
  constexpr std::size_t kStep = 256;
  while (node.nextArrived < node.arrived.size() && batch.nsecsElapsed() < kBatchNanoseconds) {
    const std::size_t end = std::min(node.arrived.size(), node.nextArrived + kStep);
    const int first = static_cast<int>(node.children.size());
    beginInsertRows(IndexOf(node), first, first + static_cast<int>(end - node.nextArrived) - 1);
    for (; node.nextArrived < end; ++node.nextArrived) {
      node.children.push_back(NewFolderNode(node, node.arrived[node.nextArrived]));
      node.children.back()->row = static_cast<int>(node.children.size()) - 1;
    }
    endInsertRows();
  }
  if (node.nextArrived < node.arrived.size()) {
    // The folder's row may go before the next batch, when its parent is read again.
    QTimer::singleShot(0, this, [this, folder = QPersistentModelIndex(IndexOf(node))] {
      RunHandler([&] {
        if (folder.isValid()) AddArrived(*NodeOf(folder));
      });
    });
    return;
  }
  node.arrived = {};
  node.nextArrived = 0;
  DoneReading(node);
}
