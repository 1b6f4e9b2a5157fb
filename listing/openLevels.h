// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
#pragma once

#include <fcntl.h>
#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "folderIdSet.h"
#include "uniqueFd.h"
#include "waitHooks.h"

namespace kestrova::posix {

// A descriptor that the walk and the read-ahead's workers may hold at once: it is closed when the
// last of them lets go.
using TSharedFd = std::shared_ptr<const TUniqueFd>;

// The descriptors of the folders along a walk's branch, so that neither PATH_MAX nor the descriptor
// limit bounds its depth. At most a budget of them are open at once: deeper levels close the
// shallowest ones, and a level is opened again by name when it is needed, from the nearest level
// still open or else from the chosen folder's path, each folder reached checked to be the one
// walked before, so that a renamed or replaced folder is never taken for it; one opened again
// goes on reading where its reading stood. A level may also be entered without a descriptor at all
// (its records came from elsewhere); it is opened the same way if it is ever needed.
class TOpenLevels {
 public:
  // When the process runs out of descriptors, `spare` is asked first to give back some of its own:
  // true when it did.
  TOpenLevels(std::string rootPath, std::size_t budget, std::function<bool()> spare,
              TWaitHooks& waits);

  const std::string& RootPath() const { return rootPath_; }
  std::size_t Depth() const { return levels_.size(); }
  TFolderId Id(std::size_t level) const { return levels_[level].id; }
  // The name the level was entered by; the first level has none.
  const char* Name(std::size_t level) const { return levels_[level].name; }
  // The level's descriptor if it is open; null if not.
  const TSharedFd& Fd(std::size_t level) const { return levels_[level].fd; }
  // The branch's descriptors, the part set aside for others included.
  std::size_t Total() const { return total_; }
  // Leaves `share` of the total to others, from now on; 0 gives it back.
  void SetAside(std::size_t share);

  // The chosen folder, opened by its path; to be pushed as the first level.
  TUniqueFd OpenRoot() { return OpenAt(AT_FDCWD, rootPath_.c_str()); }
  // The walk enters a folder: `fd` open on it, or null. `name` is its entry's name among its
  // parent's records, which stay where they are for as long as the level is on the branch.
  void Push(TSharedFd fd, TFolderId id, const char* name);
  // Where the deepest folder's reading stands, for a descriptor opened on it again; 0 at the start.
  void SetResume(off64_t offset) { levels_.back().resume = offset; }
  // The walk leaves the deepest folder. `parentGoesOn`: the folder above has entries still to come,
  // so it is worth opening again at once if it was closed.
  void Pop(bool parentGoesOn);
  // The deepest folder's descriptor, opened again if need be; -1 when it cannot be reached again.
  int Deepest();

  // openat of a folder, but a shortage of descriptors is met by giving back those the branch and
  // `spare` can spare, and only when there are none left to give is it an error: throws
  // EOutOfDescriptors.
  TUniqueFd OpenAt(int base, const char* name);

 private:
  struct TLevel {
    TSharedFd fd;
    TFolderId id;
    const char* name;
    off64_t resume = 0;
  };

  bool Opened(std::size_t level, TUniqueFd fd);
  void KeepWithinBudget();
  bool GiveBack(int base);

  const std::string rootPath_;
  const std::function<bool()> spare_;
  TWaitHooks& waits_;
  std::size_t total_;
  std::size_t budget_;  // the levels' part of the total
  std::size_t open_ = 0;
  std::size_t lowestOpen_ = 0;  // no level below this one is open
  std::vector<TLevel> levels_;
};

}  // namespace kestrova::posix
