// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
#include "replacingFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <random>
#include <system_error>
#include <vector>

namespace kestrova {
namespace {

// As many links as the kernel follows in a path before it gives up with ELOOP.
constexpr int kMostLinks = 40;
constexpr std::size_t kCopyBlock = 1 << 20;

[[noreturn]] void Fail(const char* what) {
  throw std::system_error(errno, std::generic_category(), what);
}

// The folder part of `path`, with its slash; empty for a bare name.
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string ReadLink(const std::string& path) {
  std::string target(256, '\0');
  for (;;) {
    const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
    if (length < 0) Fail("cannot follow the link");
    if (static_cast<std::size_t>(length) < target.size()) {
      target.resize(static_cast<std::size_t>(length));
      return target;
    }
    target.resize(target.size() * 2);
  }
}

// The file that `path` leads to through links, whether or not it exists: a dangling link leads to
// the name it holds, which is where the new file goes. Only the last part of a path is a link to
// follow here; the kernel follows those of the folders on the way.
std::string FollowLinks(std::string path) {
  for (int links = 0;; ++links) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return path;
    if (links == kMostLinks) {
      errno = ELOOP;
      Fail("cannot follow the link");
    }
    const std::string target = ReadLink(path);
    path = target.starts_with('/') ? target : FolderOf(path) + target;
  }
}

std::string TemporaryFolder() {
  const char* folder = std::getenv("TMPDIR");
  std::string path = folder != nullptr && *folder == '/' ? folder : "/tmp";
  if (!path.ends_with('/')) path += '/';
  return path;
}

void WriteAll(int fd, const char* bytes, std::size_t size, off_t at) {
  while (size > 0) {
    const ssize_t written = ::pwrite(fd, bytes, size, at);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      if (written == 0) errno = EIO;
      Fail("cannot write the file");
    }
    bytes += written;
    size -= static_cast<std::size_t>(written);
    at += written;
  }
}

}  // namespace

TReplacingFile::TReplacingFile(std::string path) : target_(FollowLinks(std::move(path))) {
  const std::string folder = FolderOf(target_);
  const std::string name = target_.substr(folder.size());
  struct stat existing {};
  const bool exists = ::stat(target_.c_str(), &existing) == 0;
  if (!exists && errno != ENOENT) Fail("cannot reach the file");
  if (exists) {
    if (!S_ISREG(existing.st_mode)) throw ENotARegularFile(existing.st_mode & S_IFMT);
    // Whether the user may write it is asked by opening it for writing, which changes nothing
    // yet: a file the user could replace but may not write (a read-only one, another's in a
    // folder of the user's) is refused. O_NONBLOCK, should it have become a FIFO meanwhile.
    targetFd_.Reset(::open(target_.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!targetFd_) Fail("cannot write the file");
    if (::fstat(targetFd_.Get(), &existing) != 0) Fail("cannot reach the file");
    if (!S_ISREG(existing.st_mode)) throw ENotARegularFile(existing.st_mode & S_IFMT);
    // A rename would split the target from its other names.
    inPlace_ = existing.st_nlink > 1;
  }
  // Made with the usual mode, 0666 less the umask, as the file itself would be: a mkstemp file
  // would be private to its owner.
  if (!MakeTemporary(folder, name, 0666)) {
    // A folder that takes no new file may still hold a file the user may write: that is written
    // in place, from a file of the user's own in the folder for temporary files.
    if (!exists || (errno != EACCES && errno != EPERM)) Fail("cannot create the file");
    inPlace_ = true;
    if (!MakeTemporary(TemporaryFolder(), name, 0600)) Fail("cannot create the file");
  }
  if (exists && !inPlace_) {
    // The file replaced keeps its owner and mode; where the file written cannot be given them,
    // the target is written in place instead, and is never handed to another owner. The mode
    // comes after the owner, which may clear its set-id bits.
    const bool owned = existing.st_uid == ::geteuid() && existing.st_gid == ::getegid();
    if ((!owned && ::fchown(fd_.Get(), existing.st_uid, existing.st_gid) != 0) ||
        ::fchmod(fd_.Get(), existing.st_mode & 07777) != 0) {
      inPlace_ = true;
    }
  }
  if (!inPlace_) targetFd_.Reset();
}

TReplacingFile::~TReplacingFile() {
  if (committed_ || temporary_.empty()) return;
  fd_.Reset();
  ::unlink(temporary_.c_str());
}

// A hidden name beside the file, or in `folder`; false with errno set when none can be made.
bool TReplacingFile::MakeTemporary(const std::string& folder, const std::string& name,
                                   unsigned mode) {
  std::random_device seed;
  std::mt19937_64 random(seed());
  for (int attempt = 0; attempt < 100; ++attempt) {
    temporary_ = folder + "." + name.substr(0, NAME_MAX - 24) + "." +
                 std::to_string(random() % 1'000'000'000) + ".part";
    fd_.Reset(::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
    if (fd_) return true;
    if (errno != EEXIST) break;
  }
  temporary_.clear();
  return false;
}

bool TReplacingFile::Commit(const std::function<bool()>& mayReplace) {
  // On the disk before it takes the target's place: put there first, a crash could leave the
  // target empty.
  if (::fsync(fd_.Get()) != 0 && errno != EINVAL) Fail("cannot write the file");
  // Some file systems (NFS, FUSE) say only on close that the data did not fit.
  if (::close(fd_.Release()) != 0 && errno != EINTR) Fail("cannot write the file");
  if (mayReplace && !mayReplace()) return false;
  if (inPlace_) {
    CopyIntoTarget();
  } else if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
    Fail("cannot replace the file");
  }
  committed_ = true;
  return true;
}

void TReplacingFile::CopyIntoTarget() {
  const TUniqueFd from(::open(temporary_.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat written {};
  if (!from || ::fstat(from.Get(), &written) != 0) Fail("cannot read the file written");
  const int to = targetFd_.Get();
  // Every block the copy needs, before a byte of the target changes; a file system that cannot
  // say so beforehand is written all the same.
  if (written.st_size > 0 && ::fallocate(to, FALLOC_FL_KEEP_SIZE, 0, written.st_size) != 0 &&
      errno != EOPNOTSUPP && errno != ENOSYS) {
    Fail("cannot write the file");
  }
  std::vector<char> block(kCopyBlock);
  for (off_t at = 0; at < written.st_size;) {
    const ssize_t got = ::pread(from.Get(), block.data(), block.size(), at);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      if (got == 0) errno = EIO;
      Fail("cannot read the file written");
    }
    WriteAll(to, block.data(), static_cast<std::size_t>(got), at);
    at += got;
  }
  if (::ftruncate(to, written.st_size) != 0) Fail("cannot write the file");
  if (::fsync(to) != 0 && errno != EINVAL) Fail("cannot write the file");
  if (::close(targetFd_.Release()) != 0 && errno != EINTR) Fail("cannot write the file");
  ::unlink(temporary_.c_str());
}

}  // namespace kestrova
