// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cstdint>
#include <optional>

#include "folderIdSet.h"

namespace kestrova::posix {

// Which folder a descriptor is open on: what the loop guard goes by, and whether it is the root of
// a mount, whose entry in its parent names the folder the mount covers.
struct TFolderIdentity {
  TFolderId id;
  bool mountRoot = false;
};

// Asked of what the system already knows: opening the folder has just looked it up, so a share is
// not asked again.
inline std::optional<TFolderIdentity> IdentityOf(int fd) {
  struct statx status {};
  if (::statx(fd, "", AT_EMPTY_PATH | AT_STATX_DONT_SYNC, STATX_INO, &status) != 0) {
    return std::nullopt;
  }
  return TFolderIdentity{
      {makedev(status.stx_dev_major, status.stx_dev_minor), static_cast<ino_t>(status.stx_ino)},
      (status.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0 &&
          (status.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0};
}

// Whether a folder opened by the name of an entry whose record gave `recordedInode` is the folder
// that entry named when its parent was read, rather than one put in its place since. A mount's
// root cannot be told by its entry, nor a folder whose file system gives its entries no inode
// number (FUSE's "unknown", or none): those are taken as they are.
inline bool IsRecordedFolder(std::uint64_t recordedInode, const TFolderIdentity& opened,
                             dev_t parentDevice) {
  constexpr std::uint64_t kUnknownInode = 0xFFFFFFFF;
  if (recordedInode == 0 || recordedInode == kUnknownInode) return true;
  if (opened.mountRoot || opened.id.device != parentDevice) return true;
  return recordedInode == static_cast<std::uint64_t>(opened.id.inode);
}

}  // namespace kestrova::posix
