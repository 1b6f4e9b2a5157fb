// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
#pragma once

#include <dirent.h>
#include <unistd.h>

#include <string>
#include <string_view>

namespace kestrova::testing {

// What the test process holds, as /proc tells it: its threads and its descriptors.
inline int CountEntries(const char* folder) {
  int count = 0;
  if (DIR* dir = ::opendir(folder)) {
    while (const dirent* entry = ::readdir(dir)) count += entry->d_name[0] != '.';
    ::closedir(dir);
  }
  return count;
}

inline int Threads() { return CountEntries("/proc/self/task"); }
inline int OpenDescriptors() { return CountEntries("/proc/self/fd"); }

// Descriptors of the process open on something below `path`.
inline int OpenBelow(const std::string& path) {
  int open = 0;
  if (DIR* dir = ::opendir("/proc/self/fd")) {
    while (const dirent* entry = ::readdir(dir)) {
      char target[4096];
      const std::string link = std::string("/proc/self/fd/") + entry->d_name;
      const ssize_t length = ::readlink(link.c_str(), target, sizeof target);
      if (length > 0 && std::string_view(target, length).starts_with(path)) ++open;
    }
    ::closedir(dir);
  }
  return open;
}

}  // namespace kestrova::testing
