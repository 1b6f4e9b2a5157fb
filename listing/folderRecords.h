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

#include "dirSource.h"

namespace kestrova::posix {

// The reading of one folder: it is read whole with getdents64 and kept as the raw records it
// returns.
struct TRecord {
  std::size_t length;
  unsigned char type;
  const char* name;
};

inline constexpr std::size_t kRecordNameOffset = offsetof(dirent64, d_name);

inline TRecord ReadRecord(const char* at) {
  unsigned short length = 0;
  std::memcpy(&length, at + offsetof(dirent64, d_reclen), sizeof length);
  return {length, static_cast<unsigned char>(at[offsetof(dirent64, d_type)]),
          at + kRecordNameOffset};
}

inline bool IsSelfOrParent(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Whether the records hold a real folder that the walk will enter: what reading ahead can use.
// With `untyped`, an entry the file system gave no type may be one.
inline bool HoldsWalkedFolder(const char* records, std::size_t size, bool untyped = false) {
  for (std::size_t at = 0; at < size;) {
    const TRecord record = ReadRecord(records + at);
    if ((record.type == DT_DIR || (untyped && record.type == DT_UNKNOWN)) &&
        IsWalkedFolderName(record.name)) {
      return true;
    }
    at += record.length;
  }
  return false;
}

inline bool HoldsUntypedEntry(const char* records, std::size_t size) {
  for (std::size_t at = 0; at < size;) {
    const TRecord record = ReadRecord(records + at);
    if (record.type == DT_UNKNOWN && !IsSelfOrParent(record.name)) return true;
    at += record.length;
  }
  return false;
}

// Gives every entry that came without a type (ext2 without filetype, some network file systems)
// the type of the entry itself, as lstat tells it, so that its reader need not ask; an entry the
// file system will not tell about keeps none. The folder is open on `fd`.
inline void FillInTypes(int fd, char* records, std::size_t size) {
  for (std::size_t at = 0; at < size;) {
    const TRecord record = ReadRecord(records + at);
    struct stat status;
    if (record.type == DT_UNKNOWN && !IsSelfOrParent(record.name) &&
        ::fstatat(fd, record.name, &status, AT_SYMLINK_NOFOLLOW) == 0) {
      records[at + offsetof(dirent64, d_type)] = static_cast<char>(IFTODT(status.st_mode));
    }
    at += record.length;
  }
}

// How the reading of a folder ended.
struct TReadEnd {
  int error = 0;     // what stopped it part-way (EIO, say); 0 when the folder was read to its end
  bool cut = false;  // stopped at the size it was allowed, with more to come
};

// Raw records, appended folder after folder and taken back by truncation, so that a walk
// allocates nothing per folder once the buffer has grown to the widest branch.
class TRecordArena {
 public:
  const char* Data() const { return data_.get(); }
  char* Data() { return data_.get(); }
  std::size_t Size() const { return size_; }
  void Truncate(std::size_t size) { size_ = size; }
  // Gives the memory back, as Truncate(0) does not.
  void Release() {
    data_.reset();
    size_ = capacity_ = 0;
  }

  // Appends the records of the folder open on `fd`, up to about `most` bytes of them. What was
  // read stays whatever ends the reading. A folder removed while it is read has simply ended.
  TReadEnd AppendFolder(int fd, std::size_t most = std::numeric_limits<std::size_t>::max()) {
    const std::size_t begin = size_;
    for (;;) {
      if (size_ - begin >= most) return {0, true};
      Reserve(size_ + kReadChunk);
      const ssize_t read = ::getdents64(fd, data_.get() + size_, kReadChunk);
      if (read == 0) return {};
      if (read < 0) {
        if (errno == EINTR) continue;
        return {errno == ENOENT ? 0 : errno, false};
      }
      size_ += static_cast<std::size_t>(read);
    }
  }

  void Append(const char* records, std::size_t size) {
    Reserve(size_ + size);
    if (size > 0) std::memcpy(data_.get() + size_, records, size);
    size_ += size;
  }

 private:
  static constexpr std::size_t kReadChunk = 64 * 1024;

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

}  // namespace kestrova::posix
