// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "dirSource.h"

namespace kestrova {

enum class TReadAheadMode {
  kAdaptive,  // worker threads read ahead, as many at once as the walk's pace shows the storage
              // serves
  kAlways,    // as many as they may, from the first folder on, whether it helps or not
  kNever,
};

struct TPosixDirOptions {
  // At most this many folders of one branch are held open at once, the read-ahead's included;
  // deeper levels close the shallowest ones and reopen them on the way back if they still have
  // entries to come. 0 picks a share of the descriptors the process has left.
  std::size_t maxOpenFolders = 0;
  TReadAheadMode readAhead = TReadAheadMode::kAdaptive;
  // Called on the walk's thread just before it may have to wait for the file system, and just
  // after, so that whatever shows the listing can bring it up to date first, or while it waits.
  std::function<void()> beforeWait;
  std::function<void()> afterWait;
  // Called after each folder read ahead: on the worker thread that read it, or on the walk's when
  // no worker had begun it by the time the walk needed it.
  std::function<void()> afterReadAhead;
  // Called on the walk's thread for each folder that was opened but whose reading failed (EIO
  // part-way, say), with the folder's path (the chosen folder's path and the names below it) and
  // the error. The folder is listed with the entries read before the failure.
  std::function<void(const std::string& path, int error)> readFailed;
  // Called on the walk's thread for each folder below the chosen one that the walk meant to enter
  // but could not read at all (refused, gone since its parent was read, or failing before its
  // first entry), with its path and the error. Its folder line stands with nothing beneath it.
  std::function<void(const std::string& path, int error)> openFailed;
};

// The directory search of a POSIX system, reading entries with getdents64 and opening every
// folder relative to its parent, so that neither PATH_MAX nor the descriptor limit bounds depth.
// It never yields "." or "..". A folder reached through a link is searched the first time the
// branch's run reaches it through a link, and never again through another; real folders are
// always searched, unless they are on the branch already. Folders are read a chunk at a time, so
// that none is held whole, however big, and worker threads read ahead the folders the walk will
// enter next, in its order, and none it will not enter. A folder read ahead is listed as it was
// when it was read, and taken only when its name led to the folder its parent's entry named.
class TPosixDirSource final : public TDirSource {
 public:
  TPosixDirSource() = default;
  explicit TPosixDirSource(std::size_t maxOpenFolders) { options_.maxOpenFolders = maxOpenFolders; }
  explicit TPosixDirSource(TPosixDirOptions options) : options_(std::move(options)) {}

  // Throws EOutOfDescriptors when not even the folder itself can be opened for want of one.
  std::unique_ptr<TDirBranch> Open(std::string_view path, const TWalkScope& scope) override;

 private:
  TPosixDirOptions options_;
};

// Lets the process have as many files open as its hard limit allows, up to 65,536, rather than the
// soft limit it was given (1,024 on many systems): the walk and its read-ahead hold a folder open
// for each level of the branch and each read in flight. Each program calls it once, at start.
void RaiseOpenFileLimit();

// Whether `path` names an existing folder, following links.
bool IsExistingFolder(std::string_view path);

}  // namespace kestrova
