// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
#pragma once

#include <dirent.h>

#include "folderRecords.h"

namespace kestrova::posix {

// What the walk makes of an entry: a folder it enters, a link it follows into a folder, or
// anything else, which it lists as a file. Goes by the record's type once ResolveTypes has given
// every entry the one it can.
enum class TKind : unsigned char { kFile, kFolder, kLinkedFolder };

inline TKind KindOf(unsigned char type) {
  switch (type) {
    case DT_DIR:
      return TKind::kFolder;
    case kLinkToFolder:
      return TKind::kLinkedFolder;
    default:
      return TKind::kFile;
  }
}

}  // namespace kestrova::posix
