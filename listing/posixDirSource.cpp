// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
#include "posixDirSource.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "diskWaits.h"
#include "folderIdSet.h"
#include "folderRecords.h"
#include "openLevels.h"
#include "readAhead.h"
#include "uniqueFd.h"

namespace kestrova {
namespace {

using posix::TFolderStamp;
using TClock = posix::TDiskWaits::TClock;

constexpr std::size_t kMostOpenFolders = 256;
// How far the read-ahead may run ahead of the walk, and how many requests it keeps in flight.
constexpr std::size_t kAheadFolders = 2048;
constexpr std::size_t kAheadBytes = 16 * 1024 * 1024;
constexpr std::size_t kReadsAtOnce = 32;
// At first, so that a tree mostly in the caches is not read by a crowd of threads; twice as many
// each time the walk has to wait for one.
constexpr std::size_t kFirstReads = 4;
constexpr std::size_t kChecksAtOnce = 32;
// Folders read ahead are checked ahead once this many of the walk's last eight checks waited.
constexpr int kSlowChecksToCheckAhead = 4;

enum class TKind : unsigned char { kFile, kFolder, kLinkedFolder };

// Where a folder of the branch has its records in the arena: [begin, end), the next one at `next`.
struct TLevel {
  std::size_t begin;
  std::size_t next;
  std::size_t end;
  std::size_t lastRecord = 0;  // the entry NextEntry yielded last
  TKind lastKind = TKind::kFile;
  std::size_t aheadBase = 0;  // where the read-ahead's copy of its records starts in the arena
};

// The walk's side of the search: the records of the folders on the branch, the order of their
// entries, and which of them are entered, with the descriptors kept by TOpenLevels and the folders
// read ahead by TReadAhead.
class TPosixBranch final : public TDirBranch {
 public:
  TPosixBranch(std::string path, TPosixDirOptions options, std::size_t maxOpen)
      : options_(std::move(options)),
        levels_(std::move(path), arena_, maxOpen, [this] { return SpareReadAhead(); }) {}

  bool OpenRoot() {
    const auto start = TClock::now();
    TUniqueFd fd = levels_.OpenRoot();
    if (!fd) return false;
    const auto stamp = posix::StampOf(fd.Get());
    if (!stamp) return false;
    const posix::TReadEnd end = arena_.AppendFolder(fd.Get());
    rule_.Note(walkWaits_.Waited(start, arena_.Size()));
    walk_.push_back({0, 0, arena_.Size()});
    levels_.Push(std::move(fd), stamp->id, 0);
    ancestry_.Insert(stamp->id);
    if (end.error != 0) ReportFailure(levels_.RootPath(), end.error);
    if (options_.readAhead == TReadAheadMode::kAlways ||
        (options_.readAhead == TReadAheadMode::kAdaptive && rule_.ShouldStart())) {
      StartReadingAhead();
    }
    return true;
  }

  bool NextEntry(TDirEntry& entry) override {
    TLevel& level = walk_.back();
    for (;;) {
      if (level.next >= level.end) return false;
      const std::size_t at = level.next;
      const posix::TRecord record = posix::ReadRecord(arena_.Data() + at);
      level.next += record.length;
      // Some file systems give "." and ".." no type, and a folder that can be read but not
      // searched gives no way to ask: they would show as files.
      if (posix::IsSelfOrParent(record.name)) continue;
      level.lastRecord = at;
      level.lastKind = Classify(record);
      entry.name = std::string_view(record.name);
      entry.isFolder = level.lastKind != TKind::kFile;
      return true;
    }
  }

  bool EnterFolder() override {
    const TLevel& level = walk_.back();
    const std::size_t record = level.lastRecord;
    const TKind kind = level.lastKind;
    if (ahead_ && options_.readAhead != TReadAheadMode::kAlways && rule_.Idle()) {
      StopReadingAhead();
      rule_.GaveWay();
    }
    if (ahead_ && kind == TKind::kFolder) {
      const std::size_t base = level.aheadBase;
      const posix::TAheadFolder* ahead =
          ahead_->Take(record - base, level.next - base, options_.beforeWait);
      if (ahead != nullptr) {
        if (const std::optional<bool> entered = EnterAhead(*ahead, record)) return *entered;
      }
    }
    return EnterByReading(record, kind);
  }

  void LeaveFolder() override {
    ancestry_.Erase(levels_.Id(levels_.Depth() - 1));
    arena_.Truncate(walk_.back().begin);
    walk_.pop_back();
    if (ahead_) ahead_->PopFolder();
    levels_.Pop(!walk_.empty() && walk_.back().next < walk_.back().end);
  }

 private:
  const char* NameAt(std::size_t record) const {
    return arena_.Data() + record + posix::kRecordNameOffset;
  }

  // A folder read ahead is entered from its records when its name still leads to the folder that
  // was read, unchanged since; nullopt when the walk must read it itself.
  std::optional<bool> EnterAhead(const posix::TAheadFolder& ahead, std::size_t record) {
    const TFolderStamp read = ahead.stamp;
    std::optional<TFolderStamp> now;
    if (ahead.check == posix::TAheadFolder::TCheck::kAnswered) {
      now = ahead.checked;
    } else {
      now = CheckName(record);
      // Asking may have cost the read-ahead its descriptors, and with them what it had read.
      if (!ahead_) return std::nullopt;
    }
    if (!now || !(*now == read)) return std::nullopt;
    if (ancestry_.Contains(read.id)) return false;
    const std::size_t begin = arena_.Size();
    arena_.Append(ahead.records.get(), ahead.size);
    ahead_->Keep();
    Push(TUniqueFd(), read.id, record, begin);
    return true;
  }

  // Which folder the deepest folder's entry at `record` leads to now, following a link, with its
  // stamp. When such checks keep the walk waiting (a share across a network), the read-ahead is
  // asked to make them ahead.
  std::optional<TFolderStamp> CheckName(std::size_t record) {
    const int parent = AskingFd();
    if (parent < 0) return std::nullopt;
    // A folder just read ahead is in the caches, and its check quick, but on a share.
    if (options_.beforeWait && slowChecks_ != 0) options_.beforeWait();
    checkWaits_.Restart();
    const auto start = TClock::now();
    struct stat status;
    const bool found = ::fstatat(parent, NameAt(record), &status, 0) == 0;
    slowChecks_ = static_cast<std::uint8_t>((slowChecks_ << 1) | checkWaits_.Waited(start, 0));
    if (ahead_ && std::popcount(slowChecks_) >= kSlowChecksToCheckAhead) ahead_->CheckAhead();
    if (!found) return std::nullopt;
    return posix::StampOf(status);
  }

  bool EnterByReading(std::size_t record, TKind kind) {
    const int parent = levels_.Deepest();
    if (parent < 0) return false;
    if (options_.beforeWait) options_.beforeWait();
    if (ahead_ || options_.beforeWait) walkWaits_.Restart();
    const auto start = TClock::now();
    TUniqueFd fd = levels_.OpenAt(parent, NameAt(record));
    if (!fd) return NotOpened(record, errno);
    const auto stamp = posix::StampOf(fd.Get());
    if (!stamp) return NotOpened(record, errno);
    if (ancestry_.Contains(stamp->id)) return false;
    // Links on Linux make webs (/proc, /sys): each folder is walked through a link once only.
    if (kind == TKind::kLinkedFolder && !linkWalked_.Insert(stamp->id)) return false;

    const std::size_t begin = arena_.Size();
    const posix::TReadEnd end = arena_.AppendFolder(fd.Get());
    rule_.Note(walkWaits_.Waited(start, arena_.Size() - begin));
    if (end.error != 0 && !HoldsEntry(arena_.Data() + begin, arena_.Size() - begin)) {
      // Refused at its first read (/proc/1/map_files): not read at all, as if it had not opened.
      arena_.Truncate(begin);
      return NotOpened(record, end.error);
    }
    if (end.error != 0) ReportFailure(PathOf(record), end.error);
    if (ahead_) ahead_->PushFolder(arena_.Data() + begin, arena_.Size() - begin, fd.Get());
    Push(std::move(fd), stamp->id, record, begin);
    if (!ahead_ && options_.readAhead == TReadAheadMode::kAdaptive && aheadAllowed_ &&
        rule_.ShouldStart()) {
      StartReadingAhead();
    }
    return true;
  }

  void Push(TUniqueFd fd, posix::TFolderId id, std::size_t record, std::size_t begin) {
    walk_.push_back({begin, begin, arena_.Size()});
    walk_.back().aheadBase = begin;
    levels_.Push(std::move(fd), id, record);
    ancestry_.Insert(id);
  }

  TKind Classify(const posix::TRecord& record) {
    switch (record.type) {
      case DT_DIR:
        return TKind::kFolder;
      case DT_LNK:
        return TargetIsFolder(record.name) ? TKind::kLinkedFolder : TKind::kFile;
      case DT_UNKNOWN: {
        // The file system does not say: ask it about the entry, and about a link's target.
        const int fd = AskingFd();
        if (fd < 0) return TKind::kFile;
        if (options_.beforeWait) options_.beforeWait();
        struct stat status;
        if (::fstatat(fd, record.name, &status, AT_SYMLINK_NOFOLLOW) != 0) return TKind::kFile;
        if (S_ISDIR(status.st_mode)) return TKind::kFolder;
        if (S_ISLNK(status.st_mode) && TargetIsFolder(record.name)) return TKind::kLinkedFolder;
        return TKind::kFile;
      }
      default:
        return TKind::kFile;
    }
  }

  bool TargetIsFolder(const char* name) {
    const int fd = AskingFd();
    if (fd < 0) return false;
    if (options_.beforeWait) options_.beforeWait();
    struct stat status;
    return ::fstatat(fd, name, &status, 0) == 0 && S_ISDIR(status.st_mode);
  }

  // The deepest folder's descriptor to ask about its entries by: the read-ahead's, if it holds one,
  // or the walk's own, opened again if need be; -1 when the folder cannot be reached again.
  int AskingFd() {
    if (ahead_) {
      if (const int fd = ahead_->AnchorFd(); fd >= 0) return fd;
    }
    return levels_.Deepest();
  }

  // The path of the deepest folder's entry at `record`, for a message.
  std::string PathOf(std::size_t record) const {
    std::string path = levels_.RootPath();
    const auto add = [&path](const char* name) {
      if (!path.empty() && path.back() != '/') path += '/';
      path += name;
    };
    for (std::size_t level = 1; level < levels_.Depth(); ++level) add(levels_.Name(level));
    add(NameAt(record));
    return path;
  }

  void ReportFailure(const std::string& path, int error) const {
    if (options_.readFailed) options_.readFailed(path, error);
  }

  bool NotOpened(std::size_t record, int error) const {
    if (options_.openFailed) options_.openFailed(PathOf(record), error);
    return false;
  }

  static bool HoldsEntry(const char* records, std::size_t size) {
    for (std::size_t at = 0; at < size;) {
      const posix::TRecord entry = posix::ReadRecord(records + at);
      if (!posix::IsSelfOrParent(entry.name)) return true;
      at += entry.length;
    }
    return false;
  }

  void StartReadingAhead() {
    const std::size_t share = levels_.Total() / 2;
    if (share == 0) return;
    ahead_ = std::make_unique<posix::TReadAhead>(
        posix::TReadAheadLimits{
            share, kAheadFolders, kAheadBytes, kReadsAtOnce,
            options_.readAhead == TReadAheadMode::kAlways ? kReadsAtOnce : kFirstReads,
            kChecksAtOnce},
        rule_, options_.afterReadAhead);
    rule_.Started();
    levels_.SetAside(share);
    for (std::size_t i = 0; i < walk_.size(); ++i) {
      TLevel& level = walk_[i];
      level.aheadBase = level.next;
      ahead_->PushFolder(arena_.Data() + level.next, level.end - level.next, levels_.Fd(i));
    }
  }

  void StopReadingAhead() {
    ahead_.reset();
    levels_.SetAside(0);
    walkWaits_.Restart();
  }

  // The process is out of descriptors: the walk needs them more than the read-ahead does.
  bool SpareReadAhead() {
    if (!ahead_) return false;
    StopReadingAhead();
    aheadAllowed_ = false;
    return true;
  }

  const TPosixDirOptions options_;
  posix::TRecordArena arena_;
  posix::TOpenLevels levels_;
  std::vector<TLevel> walk_;
  posix::TFolderIdSet ancestry_;
  posix::TFolderIdSet linkWalked_;
  posix::TDiskWaits walkWaits_;
  posix::TDiskWaits checkWaits_;
  std::uint8_t slowChecks_ = 0;  // one bit per recent check of the walk's own: it waited
  posix::TAheadRule rule_;
  bool aheadAllowed_ = true;
  // Last, so that it goes first: no worker outlives the branch, but one stuck in the kernel.
  std::unique_ptr<posix::TReadAhead> ahead_;
};

std::size_t OpenDescriptors() {
  std::size_t count = 0;
  if (DIR* dir = ::opendir("/proc/self/fd")) {
    while (const dirent* entry = ::readdir(dir)) {
      if (!posix::IsSelfOrParent(entry->d_name)) ++count;
    }
    ::closedir(dir);
    if (count > 0) --count;  // the listing's own
  }
  return count;
}

std::size_t DefaultMaxOpen() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
    return kMostOpenFolders;
  }
  const std::size_t open = OpenDescriptors();
  const std::size_t left = limit.rlim_cur > open ? limit.rlim_cur - open : 0;
  // A quarter of what is left leaves the rest of the process, a window with its fonts and
  // sockets, room to work.
  return std::clamp<std::size_t>(left / 4, 2, kMostOpenFolders);
}

}  // namespace

std::unique_ptr<TDirBranch> TPosixDirSource::Open(std::string_view path) {
  auto branch = std::make_unique<TPosixBranch>(
      std::string(path), options_,
      options_.maxOpenFolders > 0 ? std::max<std::size_t>(options_.maxOpenFolders, 2)
                                  : DefaultMaxOpen());
  if (!branch->OpenRoot()) {
    const int error = errno;
    branch.reset();
    errno = error;
    return nullptr;
  }
  return branch;
}

bool IsExistingFolder(std::string_view path) {
  struct stat status;
  return ::stat(std::string(path).c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

}  // namespace kestrova
