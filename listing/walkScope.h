// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
#pragma once

#include <cstddef>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova {

// Which entries the walk lists and which folders it enters: the one statement of it. The walk
// follows it, and a directory search reads ahead by it, so that nothing the walk will not enter is
// ever read.
//
// By default every entry is listed and every folder entered, but the folders the user keeps out of
// sight: the names "." and ".." and every folder whose name begins with a full stop (.git, .cache).
// Those are not listed, counted or entered. An exclusion leaves out the entries whose names it
// matches in the same way, files and folders alike; a depth limit lists the folders at the limit
// with nothing beneath them.
class TWalkScope {
 public:
  static constexpr std::size_t kUnlimited = std::numeric_limits<std::size_t>::max();

  TWalkScope() = default;

  // Leaves out every entry whose name `glob` matches, as fnmatch(3) matches it with no flags: `*`
  // and `?` match a full stop at the start of a name too. Names are matched as UTF-8, `?` being
  // one character; a byte that is not UTF-8 is matched on its own.
  void Exclude(std::string glob) { globs_.push_back(std::move(glob)); }
  // Lists `levels` levels below the chosen folder, at least one: the chosen folder's entries are
  // the first level. Folders at the last level are listed but not entered.
  void LimitDepth(std::size_t levels) { maxDepth_ = levels > 0 ? levels : 1; }

  std::size_t MaxDepth() const { return maxDepth_; }
  bool Excluding() const { return !globs_.empty(); }

  // Whether the entry is listed at all; when it is not, it is not counted or entered either.
  bool Lists(std::string_view name, bool isFolder) const {
    if (isFolder && name.starts_with('.')) return false;
    return globs_.empty() || !Excluded(name);
  }
  // Whether a folder that is listed `depth` levels below the chosen folder is entered.
  bool EntersAt(std::size_t depth) const { return depth < maxDepth_; }
  // Whether the walk enters the folder entry `name`, `depth` levels below the chosen folder.
  bool Enters(std::string_view name, std::size_t depth) const {
    return EntersAt(depth) && Lists(name, true);
  }

 private:
  bool Excluded(std::string_view name) const;

  std::vector<std::string> globs_;
  std::size_t maxDepth_ = kUnlimited;
};

}  // namespace kestrova
