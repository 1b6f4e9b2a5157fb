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

namespace kestrova {
namespace {

[[noreturn]] void Fail(const char* what) {
  throw std::system_error(errno, std::generic_category(), what);
}

// The file a link leads to, when `path` is a link to one that exists; otherwise `path` itself.
std::string Followed(const std::string& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return path;
  char* const resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return path;
  std::string target(resolved);
  std::free(resolved);
  return target;
}

}  // namespace

TReplacingFile::TReplacingFile(std::string path) : target_(Followed(path)) {
  const std::size_t slash = target_.rfind('/');
  const std::string folder =
      slash == std::string::npos ? std::string() : target_.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? target_ : target_.substr(slash + 1);
  // A hidden name beside the file. Made with the usual mode, 0666 less the umask, as the file
  // itself would be: a mkstemp file would be private to its owner.
  std::random_device seed;
  std::mt19937_64 random(seed());
  for (int attempt = 0; !fd_; ++attempt) {
    temporary_ = folder + "." + name.substr(0, NAME_MAX - 24) + "." +
                 std::to_string(random() % 1'000'000'000) + ".part";
    fd_.Reset(::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (!fd_ && (errno != EEXIST || attempt == 100)) {
      temporary_.clear();
      Fail("cannot create the file");
    }
  }
  struct stat existing {};
  if (::stat(target_.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) {
    // Not every file system lets a file's mode be set; the file is written all the same.
    [[maybe_unused]] const int ignored = ::fchmod(fd_.Get(), existing.st_mode & 07777);
  }
}

TReplacingFile::~TReplacingFile() {
  if (committed_ || temporary_.empty()) return;
  fd_.Reset();
  ::unlink(temporary_.c_str());
}

void TReplacingFile::Commit() {
  // On the disk before it takes the name: renamed first, a crash could leave `path` empty.
  if (::fsync(fd_.Get()) != 0 && errno != EINVAL) Fail("cannot write the file");
  // Some file systems (NFS, FUSE) say only on close that the data did not fit.
  if (::close(fd_.Release()) != 0 && errno != EINTR) Fail("cannot write the file");
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) Fail("cannot replace the file");
  committed_ = true;
}

}  // namespace kestrova
