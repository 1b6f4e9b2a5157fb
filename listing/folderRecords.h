// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <limits>
#include <memory>

#include "walkScope.h"

namespace kestrova::posix {

// A folder's entries as getdents64 returns them: raw records, in the order the file system yields
// them, read a chunk at a time so that no folder, however big, is held whole.
struct TRecord {
  std::size_t length;
  unsigned char type;
  const char* name;
  ino64_t inode;  // as the folder's own entry gives it
  off64_t next;   // where the folder's reading goes on after this entry, for lseek
};

inline constexpr std::size_t kRecordNameOffset = offsetof(dirent64, d_name);
inline constexpr std::size_t kRecordTypeOffset = offsetof(dirent64, d_type);

// Types of our own, written over DT_LNK once a link's target has been asked about.
inline constexpr unsigned char kLinkToFolder = 0xF0;
inline constexpr unsigned char kLinkToOther = 0xF1;

inline TRecord ReadRecord(const char* at) {
  unsigned short length = 0;
  ino64_t inode = 0;
  off64_t next = 0;
  std::memcpy(&length, at + offsetof(dirent64, d_reclen), sizeof length);
  std::memcpy(&inode, at + offsetof(dirent64, d_ino), sizeof inode);
  std::memcpy(&next, at + offsetof(dirent64, d_off), sizeof next);
  return {length, static_cast<unsigned char>(at[kRecordTypeOffset]), at + kRecordNameOffset, inode,
          next};
}

inline bool IsSelfOrParent(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Whether the records hold a folder, or a link to one, "." and ".." aside.
inline bool HoldsFolder(const char* records, std::size_t size) {
  for (std::size_t at = 0; at < size;) {
    const TRecord record = ReadRecord(records + at);
    if ((record.type == DT_DIR || record.type == kLinkToFolder) && !IsSelfOrParent(record.name)) {
      return true;
    }
    at += record.length;
  }
  return false;
}

// Whether the records of a folder `depth` levels below the chosen one hold a real folder (no link)
// that the walk will enter.
inline bool HoldsEnteredFolder(const char* records, std::size_t size, const TWalkScope& scope,
                               std::size_t depth) {
  if (!scope.EntersAt(depth + 1)) return false;
  for (std::size_t at = 0; at < size;) {
    const TRecord record = ReadRecord(records + at);
    if (record.type == DT_DIR && scope.Lists(record.name, true)) return true;
    at += record.length;
  }
  return false;
}

// Gives each entry the type the walk tells entries apart by, asking the file system about those
// it gave none (ext2 without filetype, some network file systems) and about every link's target:
// afterwards no record is DT_LNK, and DT_UNKNOWN only where the file system would not say. The
// folder is open on `fd`.
inline void ResolveTypes(int fd, char* records, std::size_t size) {
  for (std::size_t at = 0; at < size;) {
    const TRecord record = ReadRecord(records + at);
    at += record.length;
    if (record.type != DT_UNKNOWN && record.type != DT_LNK) continue;
    if (IsSelfOrParent(record.name)) continue;
    unsigned char type = record.type;
    struct stat status;
    if (type == DT_UNKNOWN && ::fstatat(fd, record.name, &status, AT_SYMLINK_NOFOLLOW) == 0) {
      type = static_cast<unsigned char>(IFTODT(status.st_mode));
    }
    if (type == DT_LNK) {
      type = ::fstatat(fd, record.name, &status, 0) == 0 && S_ISDIR(status.st_mode) ? kLinkToFolder
                                                                                    : kLinkToOther;
    }
    records[at - record.length + kRecordTypeOffset] = static_cast<char>(type);
  }
}

// How the reading of a chunk of a folder ended.
struct TReadEnd {
  int error = 0;      // what stopped it part-way (EIO, say); 0 when nothing went wrong
  bool more = false;  // it stopped at the size it was allowed, with more to come
};

// Records as they are read, in one buffer that grows as needed and is kept from one reading to the
// next, so that a reader allocates nothing per folder once it has grown to the biggest chunk.
class TRecordBuffer {
 public:
  const char* Data() const { return data_.get(); }
  char* Data() { return data_.get(); }
  std::size_t Size() const { return size_; }
  void Clear() { size_ = 0; }
  // Gives the memory back, as Clear does not.
  void Release() {
    data_.reset();
    size_ = capacity_ = 0;
  }

  // Appends records of the folder open on `fd`, from where its reading stands, until at least
  // `most` bytes have come or the folder has ended. What was read stays whatever ends the
  // reading. A folder removed while it is read has simply ended.
  TReadEnd Append(int fd, std::size_t most = std::numeric_limits<std::size_t>::max()) {
    const std::size_t begin = size_;
    for (;;) {
      if (size_ - begin >= most) return {0, true};
      Reserve(size_ + kReadSize);
      const ssize_t read = ::getdents64(fd, data_.get() + size_, kReadSize);
      if (read == 0) return {};
      if (read < 0) {
        if (errno == EINTR) continue;
        return {errno == ENOENT ? 0 : errno, false};
      }
      size_ += static_cast<std::size_t>(read);
    }
  }

  // A copy of the records, sized to them.
  std::unique_ptr<char[]> Copy() const {
    auto copy = std::make_unique_for_overwrite<char[]>(std::max<std::size_t>(size_, 1));
    if (size_ > 0) std::memcpy(copy.get(), data_.get(), size_);
    return copy;
  }

 private:
  static constexpr std::size_t kReadSize = 64 * 1024;

  void Reserve(std::size_t capacity) {
    if (capacity <= capacity_) return;
    const std::size_t grown = std::max(capacity, capacity_ * 2);
    // Not zero-filled: the kernel writes every byte that is read back.
    auto bigger = std::make_unique_for_overwrite<char[]>(grown);
    if (size_ > 0) std::memcpy(bigger.get(), data_.get(), size_);
    data_ = std::move(bigger);
    capacity_ = grown;
  }

  std::unique_ptr<char[]> data_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// Whether the records hold an entry other than "." and "..".
inline bool HoldsEntry(const char* records, std::size_t size) {
  for (std::size_t at = 0; at < size;) {
    const TRecord record = ReadRecord(records + at);
    if (!IsSelfOrParent(record.name)) return true;
    at += record.length;
  }
  return false;
}

}  // namespace kestrova::posix
