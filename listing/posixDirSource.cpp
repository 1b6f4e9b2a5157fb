// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
#include "posixDirSource.h"

#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>

#include "folderRecords.h"
#include "posixBranch.h"

namespace kestrova {
namespace {

constexpr std::size_t kMostOpenFolders = 1024;
// A walk reading ahead holds a folder open for each read in flight and each folder it may still
// read from; more than this would only fill the kernel's tables.
constexpr rlim_t kMostOpenFiles = 65536;

std::size_t OpenDescriptors() {
  std::size_t count = 0;
  if (DIR* dir = ::opendir("/proc/self/fd")) {
    while (const dirent* entry = ::readdir(dir)) {
      if (!posix::IsSelfOrParent(entry->d_name)) ++count;
    }
    ::closedir(dir);
    if (count > 0) --count;  // the listing's own
  }
  return count;
}

std::size_t DefaultMaxOpen() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
    return kMostOpenFolders;
  }
  const std::size_t open = OpenDescriptors();
  const std::size_t left = limit.rlim_cur > open ? limit.rlim_cur - open : 0;
  // A quarter of what is left leaves the rest of the process, a window with its fonts and
  // sockets, room to work.
  return std::clamp<std::size_t>(left / 4, 2, kMostOpenFolders);
}

}  // namespace

std::unique_ptr<TDirBranch> TPosixDirSource::Open(std::string_view path, const TWalkScope& scope) {
  return posix::OpenBranch(std::string(path), scope, options_,
                           options_.maxOpenFolders > 0
                               ? std::max<std::size_t>(options_.maxOpenFolders, 2)
                               : DefaultMaxOpen());
}

void RaiseOpenFileLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
  const rlim_t wanted = std::min(limit.rlim_max, kMostOpenFiles);
  if (limit.rlim_cur >= wanted) return;
  limit.rlim_cur = wanted;
  ::setrlimit(RLIMIT_NOFILE, &limit);
}

bool IsExistingFolder(std::string_view path) {
  struct stat status;
  return ::stat(std::string(path).c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

}  // namespace kestrova
