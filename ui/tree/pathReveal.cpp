// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
#include "pathReveal.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

#include "displayText.h"
#include "folderPath.h"
#include "pathEncoding.h"
#include "shellTreeView.h"
#include "systemReason.h"

namespace {

QString Shown(const std::string& path) {
  return QString::fromStdString(kestrova::DisplayText(path));
}

}  // namespace

TPathReveal::TPathReveal(TShellTreeView& view)
    : QObject(&view), view_(view), checks_([this] {
        // On the check's thread: only the news crosses, as a queued call.
        QMetaObject::invokeMethod(this, &TPathReveal::TakeAnswers, Qt::QueuedConnection);
      }) {
  patience_.setSingleShot(true);
  connect(&patience_, &QTimer::timeout, this, &TPathReveal::NoAnswer);
  connect(&Model(), &TShellFolderModel::FolderRead, this, &TPathReveal::FolderRead);
  // A folder the user chooses meanwhile wins over the one being sought.
  connect(view_.selectionModel(), &QItemSelectionModel::currentChanged, this, [this] {
    if (treeFilled_ && !selecting_) Stop();
  });
}

TShellFolderModel& TPathReveal::Model() const { return view_.FolderModel(); }

void TPathReveal::Start(std::string path, std::chrono::milliseconds patience) {
  Stop();
  given_ = path;
  const char* pwd = std::getenv("PWD");
  awaited_ = checks_.Start(
      [path = std::move(path), pwd = std::string(pwd ? pwd : "")](std::stop_token) -> TTarget {
        if (path.empty()) return {.path = {}, .error = ENOENT};
        const std::string base = path.starts_with('/') ? "/" : kestrova::tree::CurrentFolder(pwd);
        if (base.empty()) return {.path = path, .error = ENOENT};
        std::string absolute = kestrova::tree::AbsolutePath(path, base);
        struct stat status {};
        if (::stat(absolute.c_str(), &status) != 0)
          return {.path = std::move(absolute), .error = errno};
        return {.path = std::move(absolute), .isFolder = S_ISDIR(status.st_mode)};
      });
  phase_ = TPhase::kChecking;
  patience_.setInterval(patience);
  patience_.start();
}

void TPathReveal::TreeFilled() {
  treeFilled_ = true;
  if (phase_ == TPhase::kWalking) Begin();
}

void TPathReveal::TakeAnswers() {
  for (auto& [ticket, target] : checks_.TakeFinished()) {
    if (ticket != awaited_ || phase_ != TPhase::kChecking) continue;
    awaited_ = 0;
    patience_.stop();
    if (!target.isFolder) {
      const QString shown = Shown(target.path.empty() ? given_ : target.path);
      if (target.error == 0) {
        Fail(QStringLiteral("“%1”不是文件夹").arg(shown));
      } else if (target.error == ENOENT || target.error == ENOTDIR) {
        Fail(QStringLiteral("“%1”不存在").arg(shown));
      } else {
        Fail(QStringLiteral("无法打开“%1”：%2")
                 .arg(shown, QString::fromStdString(kestrova::SystemReason(target.error))));
      }
      return;
    }
    path_ = std::move(target.path);
    phase_ = TPhase::kWalking;
    if (treeFilled_) Begin();
  }
}

// The walk starts at the desktop's folder where the path lies inside it, else at "/".
void TPathReveal::Begin() {
  TShellFolderModel& model = Model();
  const QModelIndex root = model.index(0, 0);
  const std::string desktop = kestrova::tree::LexicallyNormal(model.Path(root));
  if (path_ == desktop) return Select(root);
  std::optional<std::vector<std::string>> names = kestrova::tree::NamesBelow(desktop, path_);
  QModelIndex from = root;
  if (!names) {
    const QModelIndex computer = model.index(0, 0, root);
    from = model.FindChild(computer, "/");
    if (!from.isValid()) return Fail(QStringLiteral("目录树中找不到“%1”").arg(Shown(path_)));
    if (path_ == "/") return Select(from);
    names = kestrova::tree::NamesBelow("/", path_);
  }
  names_ = std::move(*names);
  next_ = 0;
  at_ = from;
  // Hidden folders on the way are shown, along this path alone.
  model.ShowHiddenAlong(path_);
  // The levels above the first one are there already; they are opened so that the walk shows.
  std::vector<QModelIndex> above;
  for (QModelIndex up = from.parent(); up.isValid(); up = up.parent()) above.push_back(up);
  for (auto level = above.rbegin(); level != above.rend(); ++level) view_.expand(*level);
  Step();
}

// Opens the level reached, which has the tree read it (again), and waits for its rows.
void TPathReveal::Step() {
  readAgain_ = false;
  TShellFolderModel& model = Model();
  view_.expand(at_);
  // A level the view does not show yet is only marked as open, not read.
  if (model.canFetchMore(at_)) model.fetchMore(at_);
  if (model.IsReading(at_)) {
    patience_.start();
    return;
  }
  Look();
}

void TPathReveal::FolderRead(const QModelIndex& folder) {
  if (phase_ != TPhase::kWalking || folder != at_) return;
  patience_.stop();
  Look();
}

void TPathReveal::Look() {
  TShellFolderModel& model = Model();
  const std::string& name = names_[next_];
  const QModelIndex found = model.FindChild(at_, kestrova::tree::JoinPath(model.Path(at_), name));
  if (found.isValid()) {
    at_ = found;
    if (++next_ == names_.size()) return Select(found);
    return Step();
  }
  // The tree may have read the level before the folder came to be: once, it reads it again.
  if (!readAgain_) {
    readAgain_ = true;
    model.Refresh(at_);
    if (model.IsReading(at_)) {
      patience_.start();
      return;
    }
  }
  Fail(QStringLiteral("目录树中找不到“%1”").arg(Shown(path_)));
}

void TPathReveal::Select(const QModelIndex& folder) {
  selecting_ = true;
  view_.setCurrentIndex(folder);
  selecting_ = false;
  view_.scrollTo(folder, QAbstractItemView::PositionAtCenter);
  Stop();
}

void TPathReveal::NoAnswer() {
  if (phase_ == TPhase::kWalking && !at_.isValid()) {
    // The level's own row went while it was read.
    return Fail(QStringLiteral("目录树中找不到“%1”").arg(Shown(path_)));
  }
  const std::string waitedFor =
      phase_ == TPhase::kWalking ? Model().Path(at_) : (path_.empty() ? given_ : path_);
  Fail(QStringLiteral("文件夹没有响应：%1").arg(Shown(waitedFor)));
}

void TPathReveal::Fail(const QString& message) {
  Stop();
  Q_EMIT Failed(message);
}

void TPathReveal::Stop() {
  phase_ = TPhase::kIdle;
  awaited_ = 0;
  patience_.stop();
  path_.clear();
  names_.clear();
  next_ = 0;
  at_ = QPersistentModelIndex();
}
