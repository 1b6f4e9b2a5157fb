// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
#include "openLevels.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "dirSource.h"
#include "folderIdentity.h"

namespace kestrova::posix {
namespace {

// O_DIRECTORY makes the open fail rather than block when an entry has been swapped for a FIFO.
constexpr int kOpenFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY;

bool IsFolder(int fd, TFolderId id) {
  const auto identity = IdentityOf(fd);
  return identity && identity->id == id;
}

}  // namespace

TOpenLevels::TOpenLevels(std::string rootPath, std::size_t budget, std::function<bool()> spare,
                         TWaitHooks& waits)
    : rootPath_(std::move(rootPath)),
      spare_(std::move(spare)),
      waits_(waits),
      total_(std::max<std::size_t>(budget, 1)),
      budget_(total_) {}

void TOpenLevels::SetAside(std::size_t share) {
  budget_ = total_ > share ? total_ - share : 1;
  KeepWithinBudget();
}

void TOpenLevels::Push(TSharedFd fd, TFolderId id, const char* name) {
  levels_.push_back({std::move(fd), id, name});
  if (levels_.back().fd) {
    ++open_;
    lowestOpen_ = std::min(lowestOpen_, levels_.size() - 1);
    KeepWithinBudget();
  }
}

void TOpenLevels::Pop(bool parentGoesOn) {
  const TSharedFd below = std::move(levels_.back().fd);
  if (below) --open_;
  levels_.pop_back();
  if (levels_.empty()) return;
  lowestOpen_ = std::min(lowestOpen_, levels_.size());
  TLevel& level = levels_.back();
  if (level.fd || !below || !parentGoesOn) return;
  // Back up one step through "..", rather than down from an open level one step per level. A
  // folder entered through a link leads elsewhere; Deepest then takes the long way when needed.
  const TWaitScope wait(waits_);
  TUniqueFd up(::openat(below->Get(), "..", kOpenFlags));
  if (up && IsFolder(up.Get(), level.id)) Opened(levels_.size() - 1, std::move(up));
}

int TOpenLevels::Deepest() {
  const std::size_t deepest = levels_.size() - 1;
  if (levels_[deepest].fd) return levels_[deepest].fd->Get();
  // From the nearest level above that is open, or else from the chosen folder's path, one name at a
  // time, each folder reached checked to be the one walked before.
  const TWaitScope wait(waits_);
  std::size_t from = deepest;
  while (from > 0 && !levels_[from - 1].fd) --from;
  TUniqueFd reached;
  int base = from > 0 ? levels_[from - 1].fd->Get() : -1;
  for (std::size_t i = from; i <= deepest; ++i) {
    TUniqueFd next = i == 0 ? OpenRoot() : OpenAt(base, Name(i));
    if (!next || !IsFolder(next.Get(), levels_[i].id)) return -1;
    reached = std::move(next);
    base = reached.Get();
  }
  if (!Opened(deepest, std::move(reached))) return -1;
  return levels_[deepest].fd->Get();
}

TUniqueFd TOpenLevels::OpenAt(int base, const char* name) {
  for (;;) {
    TUniqueFd fd(::openat(base, name, kOpenFlags));
    if (fd || (errno != EMFILE && errno != ENFILE)) return fd;
    const int error = errno;
    if (!GiveBack(base)) throw EOutOfDescriptors(error);
  }
}

// A level opened again goes on reading where it stood; false when it cannot.
bool TOpenLevels::Opened(std::size_t level, TUniqueFd fd) {
  if (levels_[level].resume != 0 && ::lseek64(fd.Get(), levels_[level].resume, SEEK_SET) < 0) {
    return false;
  }
  levels_[level].fd = std::make_shared<const TUniqueFd>(std::move(fd));
  ++open_;
  lowestOpen_ = std::min(lowestOpen_, level);
  KeepWithinBudget();
  return true;
}

// Closes the shallowest levels, never the deepest: the one the walk is reading from.
void TOpenLevels::KeepWithinBudget() {
  while (open_ > budget_) {
    while (lowestOpen_ < levels_.size() && !levels_[lowestOpen_].fd) ++lowestOpen_;
    if (lowestOpen_ + 1 >= levels_.size()) return;
    levels_[lowestOpen_].fd.reset();
    --open_;
    ++lowestOpen_;
  }
}

bool TOpenLevels::GiveBack(int base) {
  if (spare_ && spare_()) return true;
  for (std::size_t i = lowestOpen_; i + 1 < levels_.size(); ++i) {
    if (!levels_[i].fd || levels_[i].fd->Get() == base) continue;
    levels_[i].fd.reset();
    --open_;
    // The process has no more to give: keep to what the branch holds now.
    total_ = budget_ = std::max<std::size_t>(open_, 1);
    return true;
  }
  return false;
}

}  // namespace kestrova::posix
