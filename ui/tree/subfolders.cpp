// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
#include "subfolders.h"

#include "displayText.h"
#include "pathEncoding.h"
#include "posixDirSource.h"

namespace kestrova::tree {

TFolderRows ReadSubfolders(const std::string& folder, std::stop_token stop) {
  TFolderRows rows;
  TPosixDirSource source;
  // The folder's own entries and nothing below: none of its folders is read ahead.
  TWalkScope scope;
  scope.LimitDepth(1);
  const auto branch = source.Open(folder, scope);
  if (!branch) return rows;
  TDirEntry entry;
  while (!stop.stop_requested() && branch->NextEntry(entry)) {
    if (!entry.isFolder || !scope.Lists(entry.name, true)) continue;
    rows.push_back({JoinPath(folder, entry.name), DisplayText(entry.name)});
  }
  return rows;
}

}  // namespace kestrova::tree
