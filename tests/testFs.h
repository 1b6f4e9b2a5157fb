// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "uniqueFd.h"

#ifndef KESTROVA_TEST_FS
#error "KESTROVA_TEST_FS must name the kestrova-test-fs program: link kestrova_test_fs_helper"
#endif

namespace kestrova::testing {

// What the mounted file system does wrong; by default nothing, a plain read-only pass-through.
// Folders are paths relative to the source, "." for the source itself. Set in a chain:
// TTestFsOptions().Hang("a").FailAfter("b", 3).
struct TTestFsOptions {
  std::chrono::microseconds delay{0};  // before every lookup, getattr, opendir and readdir
  std::vector<std::string> hang;       // requests about these wait for Release()
  std::vector<std::pair<std::string, std::size_t>> failAfter;  // folder, entries before EIO
  std::vector<std::string> endless;                            // their reading never ends
  bool noTypes = false;                                        // every entry DT_UNKNOWN
  std::vector<std::string> arguments;  // any further options of kestrova-test-fs

  TTestFsOptions& Delay(std::chrono::microseconds value) { return Set(delay, value); }
  TTestFsOptions& Hang(std::string folder) { return Add(hang, std::move(folder)); }
  TTestFsOptions& FailAfter(std::string folder, std::size_t entries) {
    return Add(failAfter, {std::move(folder), entries});
  }
  TTestFsOptions& Endless(std::string folder) { return Add(endless, std::move(folder)); }
  TTestFsOptions& NoTypes() { return Set(noTypes, true); }
  TTestFsOptions& Argument(std::string argument) { return Add(arguments, std::move(argument)); }

 private:
  template <typename T>
  TTestFsOptions& Set(T& field, T value) {
    field = std::move(value);
    return *this;
  }
  template <typename T>
  TTestFsOptions& Add(std::vector<T>& field, T value) {
    field.push_back(std::move(value));
    return *this;
  }
};

namespace test_fs_detail {

inline std::string FindProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::istringstream folders(std::string(path && *path ? path : "") + ":/usr/bin:/bin");
  for (std::string folder; std::getline(folders, folder, ':');) {
    const std::string candidate = (folder.empty() ? "." : folder) + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

// The mount table writes a space, tab, newline or backslash in a path as \ooo.
inline std::string UnescapeMountPath(const std::string& text) {
  auto octal = [](char c) { return c >= '0' && c <= '7'; };
  std::string path;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 3 < text.size() && octal(text[i + 1]) && octal(text[i + 2]) &&
        octal(text[i + 3])) {
      path += static_cast<char>((text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 +
                                (text[i + 3] - '0'));
      i += 3;
    } else {
      path += text[i];
    }
  }
  return path;
}

// A child process that dies with the thread that made it, started with no descriptor but the
// standard three. Waited for, after SIGTERM and if need be SIGKILL, when it goes.
class TChild {
 public:
  explicit TChild(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
      argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const pid_t parent = ::getpid();
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    if (pid_ == 0) {
      // Only calls that are safe between fork and exec in a process with threads.
      if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent) ::_exit(127);
      sigset_t none;
      ::sigemptyset(&none);
      ::sigprocmask(SIG_SETMASK, &none, nullptr);
      ::close_range(STDERR_FILENO + 1, ~0U, 0);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    // A pidfd tells when the child has ended, with a timeout and without reaping it.
    pidfd_ = TUniqueFd(static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0)));
    if (!pidfd_) {
      const int error = errno;
      Signal(SIGKILL);
      Reap();
      throw std::runtime_error(std::string("pidfd_open: ") + std::strerror(error));
    }
  }
  TChild(const TChild&) = delete;
  TChild& operator=(const TChild&) = delete;
  ~TChild() {
    if (!Ended(std::chrono::milliseconds(0))) {
      Signal(SIGTERM);
      if (!Ended(std::chrono::seconds(5))) Signal(SIGKILL);
    }
    Reap();
  }

  void Signal(int signal) const { ::kill(pid_, signal); }

  // Whether the child has ended, waiting for it up to `wait`.
  bool Ended(std::chrono::milliseconds wait) const {
    pollfd ended{pidfd_.Get(), POLLIN, 0};
    return ::poll(&ended, 1, static_cast<int>(wait.count())) == 1;
  }

  // How it ended, once Ended() says so.
  std::string Status() const {
    siginfo_t info{};
    ::waitid(P_PID, pid_, &info, WEXITED | WNOHANG | WNOWAIT);
    if (info.si_code == CLD_EXITED) return "exited with status " + std::to_string(info.si_status);
    return "was killed by signal " + std::to_string(info.si_status);
  }

 private:
  void Reap() const {
    while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
  }

  pid_t pid_ = -1;
  TUniqueFd pidfd_;
};

// An empty folder of its own to mount on; on the way out it is unmounted, lazily so that nothing
// still inside can hold that up, and removed.
class TMountPoint {
 public:
  TMountPoint() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/kestrova-fs-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
      throw std::runtime_error("cannot make a mount point: " + std::string(std::strerror(errno)));
    }
    // The mount table has the path with every link resolved.
    const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(pattern.c_str(), nullptr),
                                                               &std::free);
    path_ = resolved ? resolved.get() : pattern;
  }
  TMountPoint(const TMountPoint&) = delete;
  TMountPoint& operator=(const TMountPoint&) = delete;
  ~TMountPoint() {
    if (::umount2(path_.c_str(), MNT_DETACH | UMOUNT_NOFOLLOW) != 0 && errno == EPERM) {
      if (const std::string fusermount = FindProgram("fusermount3"); !fusermount.empty()) {
        const TChild unmount({fusermount, "-u", "-q", "-z", "--", path_});
        unmount.Ended(std::chrono::seconds(10));
      }
    }
    ::rmdir(path_.c_str());
  }

  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace test_fs_detail

// Whether a FUSE file system is mounted on `path` (a path with links resolved), from the mount
// table alone: nothing asks the file system itself, which may be hung.
inline bool IsFuseMounted(const std::string& path) {
  std::ifstream table("/proc/self/mountinfo");
  for (std::string line; std::getline(table, line);) {
    // ID PARENT MAJOR:MINOR ROOT MOUNTPOINT OPTIONS [OPTIONAL...] - TYPE SOURCE SUPEROPTIONS
    std::istringstream fields(line);
    std::string field, mountPoint;
    for (int i = 0; i < 5 && fields >> field; ++i) mountPoint = field;
    while (fields >> field && field != "-") {
    }
    std::string type;
    fields >> type;
    if ((type == "fuse" || type.starts_with("fuse.")) &&
        test_fs_detail::UnescapeMountPath(mountPoint) == path) {
      return true;
    }
  }
  return false;
}

// kestrova-test-fs mounting a source folder, for as long as the object lives: a folder that a
// test can make slow, hung, failing part-way or endless (see TTestFsOptions and
// `kestrova-test-fs --help`). The constructor returns once the mount is in the mount table, and
// throws std::runtime_error with the reason when it cannot mount within ten seconds. Requests
// are answered on threads of the daemon's, so a hung folder holds up nothing else.
//
// The daemon is killed when the thread that made this object ends (PR_SET_PDEATHSIG): make it on
// a thread that outlives it, and never read a hung folder on that thread, or a killed test could
// not end. The destructor never waits on the file system: it kills the daemon, so that the kernel
// fails whatever is still hung, then unmounts lazily and removes the mount point.
class TTestFs {
 public:
  explicit TTestFs(const std::string& source, const TTestFsOptions& options = {})
      : daemon_(Arguments(source, options)) {
    constexpr auto kMountWait = std::chrono::seconds(10);
    const auto deadline = std::chrono::steady_clock::now() + kMountWait;
    while (!IsFuseMounted(mountPoint_.Path())) {
      if (daemon_.Ended(std::chrono::milliseconds(5))) {
        throw std::runtime_error("kestrova-test-fs " + daemon_.Status() + " before it mounted " +
                                 source + " on " + mountPoint_.Path() +
                                 " (its own message, if any, is on standard error)");
      }
      if (std::chrono::steady_clock::now() > deadline) {
        throw std::runtime_error("kestrova-test-fs did not mount " + source + " on " +
                                 mountPoint_.Path() + " within ten seconds");
      }
    }
  }
  TTestFs(const TTestFs&) = delete;
  TTestFs& operator=(const TTestFs&) = delete;

  const std::string& MountPoint() const { return mountPoint_.Path(); }
  std::string Path(const std::string& relative) const { return MountPoint() + "/" + relative; }

  // Lets every hung request go on, and those to come be answered at once.
  void Release() const { daemon_.Signal(SIGUSR1); }

  // Whether FUSE can be used here: the daemon is built, /dev/fuse opens and fusermount3 is
  // installed. If not, `reason` says why, for a test to skip with.
  static bool Available(std::string* reason = nullptr) {
    auto no = [reason](std::string why) {
      if (reason) *reason = std::move(why);
      return false;
    };
    if (::access(KESTROVA_TEST_FS, X_OK) != 0) return no("no program " KESTROVA_TEST_FS);
    const TUniqueFd fuse(::open("/dev/fuse", O_RDWR | O_CLOEXEC));
    if (!fuse) return no(std::string("cannot open /dev/fuse: ") + std::strerror(errno));
    if (test_fs_detail::FindProgram("fusermount3").empty()) return no("no fusermount3 installed");
    return true;
  }

 private:
  std::vector<std::string> Arguments(const std::string& source, const TTestFsOptions& options) {
    std::vector<std::string> arguments = {KESTROVA_TEST_FS};
    if (options.delay.count() > 0) {
      arguments.push_back("--delay=" + std::to_string(options.delay.count()) + "us");
    }
    for (const std::string& folder : options.hang) arguments.push_back("--hang=" + folder);
    for (const auto& [folder, count] : options.failAfter) {
      arguments.push_back("--fail-after=" + folder + ":" + std::to_string(count));
    }
    for (const std::string& folder : options.endless) arguments.push_back("--endless=" + folder);
    if (options.noTypes) arguments.push_back("--no-types");
    arguments.insert(arguments.end(), options.arguments.begin(), options.arguments.end());
    arguments.insert(arguments.end(), {"--", source, mountPoint_.Path()});
    return arguments;
  }

  // Declared in this order so that the daemon is gone before its mount point is unmounted.
  test_fs_detail::TMountPoint mountPoint_;
  test_fs_detail::TChild daemon_;
};

}  // namespace kestrova::testing
