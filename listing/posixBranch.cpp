// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
#include "posixBranch.h"

#include <cerrno>
#include <optional>
#include <vector>

#include "entryKinds.h"
#include "folderIdSet.h"
#include "folderIdentity.h"
#include "folderRecords.h"
#include "openLevels.h"
#include "readAhead.h"
#include "readQueue.h"
#include "waitHooks.h"

namespace kestrova::posix {
namespace {

// What the walk reads of a folder at a time: a folder of millions of entries, or one that never
// ends, is never held whole, and the walk writes its lines as its entries come.
constexpr std::size_t kChunkBytes = 128 * 1024;

// The read-ahead: how far ahead of the walk it may run and how deep it may read.
constexpr TReadAheadLimits kAheadLimits{.folders = 4096,
                                        .bytes = 16 * 1024 * 1024,
                                        .folderBytes = 128 * 1024,
                                        .reads = 64,
                                        .firstReads = 4,
                                        .waiting = 4 * 64 + 16};

// Where the folder's reading goes on after the last of `records`.
off64_t ResumeAfter(const char* records, std::size_t size) {
  off64_t next = 0;
  for (std::size_t at = 0; at < size;) {
    const TRecord record = ReadRecord(records + at);
    next = record.next;
    at += record.length;
  }
  return next;
}

class TPosixBranch final : public TDirBranch {
 public:
  TPosixBranch(std::string path, const TWalkScope& scope, const TPosixDirOptions& options,
               std::size_t maxOpen)
      : options_(options),
        scope_(scope),
        waits_(options.beforeWait, options.afterWait),
        levels_(
            std::move(path), maxOpen, [this] { return SpareReadAhead(); }, waits_) {}

  bool OpenRoot() {
    TLevel level;
    TReadEnd end;
    std::optional<TFolderIdentity> identity;
    TSharedFd fd;
    {
      const TWaitScope wait(waits_);
      TUniqueFd opened = levels_.OpenRoot();
      if (!opened) return false;
      identity = IdentityOf(opened.Get());
      if (!identity) return false;
      end = ReadChunk(opened.Get(), level);
      fd = std::make_shared<const TUniqueFd>(std::move(opened));
    }
    if (end.error != 0 && !HoldsEntry(level.records.get(), level.size)) {
      errno = end.error;
      return false;
    }
    if (end.error != 0) ReportFailure(levels_.RootPath(), end.error);
    Push(std::move(level), fd, *identity, nullptr);
    if (options_.readAhead != TReadAheadMode::kNever) StartReadingAhead();
    if (ahead_) ahead_->PushFolder(walk_.back().records.get(), walk_.back().size, fd, *identity);
    return true;
  }

  bool NextEntry(TDirEntry& entry) override {
    TLevel& level = walk_.back();
    for (;;) {
      if (level.next >= level.size) {
        if (!level.more || !ReadMore(level)) return false;
        continue;
      }
      const std::size_t at = level.next;
      const TRecord record = ReadRecord(level.records.get() + at);
      level.next += record.length;
      // Some file systems give "." and ".." no type, and a folder that can be read but not
      // searched gives no way to ask: they would show as files.
      if (IsSelfOrParent(record.name)) continue;
      level.lastRecord = at;
      level.lastKind = KindOf(record.type);
      entry.name = std::string_view(record.name);
      entry.isFolder = level.lastKind != TKind::kFile;
      return true;
    }
  }

  bool EnterFolder() override {
    const TLevel& level = walk_.back();
    const std::size_t record = level.lastRecord;
    const TKind kind = level.lastKind;
    if (ahead_ && kind == TKind::kFolder) {
      if (std::optional<TAheadRead> read = ahead_->Take(record, level.next)) {
        if (ancestry_.Contains(read->identity.id)) return false;
        ahead_->Keep();
        TLevel entered;
        entered.records = std::move(read->records);
        entered.size = read->size;
        entered.more = read->more;
        Push(std::move(entered), std::move(read->fd), read->identity, NameAt(record));
        return true;
      }
    }
    return EnterByReading(record, kind);
  }

  void LeaveFolder() override {
    ancestry_.Erase(levels_.Id(levels_.Depth() - 1));
    if (ahead_) ahead_->PopFolder();
    walk_.pop_back();
    levels_.Pop(!walk_.empty() && (walk_.back().next < walk_.back().size || walk_.back().more));
  }

 private:
  // A folder of the branch: the records of it the walk has now, and which of them it yielded last.
  struct TLevel {
    std::unique_ptr<char[]> records;
    std::size_t size = 0;
    std::size_t next = 0;
    std::size_t lastRecord = 0;
    TKind lastKind = TKind::kFile;
    bool more = false;  // records are still to be read
  };

  const char* NameAt(std::size_t record) const {
    return walk_.back().records.get() + record + kRecordNameOffset;
  }

  bool EnterByReading(std::size_t record, TKind kind) {
    TLevel level;
    TReadEnd end;
    std::optional<TFolderIdentity> identity;
    TSharedFd fd;
    int error = 0;
    {
      const TWaitScope wait(waits_);
      // Held for the call: giving back descriptors may take the read-ahead's own.
      const TSharedFd parent = AskingFd();
      TUniqueFd opened = parent ? levels_.OpenAt(parent->Get(), NameAt(record)) : TUniqueFd();
      if (opened) identity = IdentityOf(opened.Get());
      if (!identity) {
        error = errno;
      } else if (ancestry_.Contains(identity->id) ||
                 // Links on Linux make webs (/proc, /sys): each folder is walked through a link
                 // once only.
                 (kind == TKind::kLinkedFolder && !linkWalked_.Insert(identity->id))) {
        return false;
      } else {
        end = ReadChunk(opened.Get(), level);
        fd = std::make_shared<const TUniqueFd>(std::move(opened));
      }
    }
    // Told outside the wait: whoever hears may write.
    if (!identity) return NotOpened(PathOf(record), error);
    // Refused at its first read (/proc/1/map_files): not read at all, as if it had not opened.
    if (end.error != 0 && !HoldsEntry(level.records.get(), level.size)) {
      return NotOpened(PathOf(record), end.error);
    }
    if (end.error != 0) ReportFailure(PathOf(record), end.error);
    const char* name = NameAt(record);
    Push(std::move(level), fd, *identity, name);
    if (ahead_) ahead_->PushFolder(walk_.back().records.get(), walk_.back().size, fd, *identity);
    return true;
  }

  // The deepest folder's next records, in place of those the walk has gone through.
  bool ReadMore(TLevel& level) {
    int error = 0;
    {
      const TWaitScope wait(waits_);
      const int fd = levels_.Deepest();
      if (fd < 0) {
        error = errno != 0 ? errno : ENOENT;
        level.more = false;
      } else {
        error = ReadChunk(fd, level).error;
        if (level.more) levels_.SetResume(ResumeAfter(level.records.get(), level.size));
      }
    }
    if (error != 0) ReportFailure(PathOfDeepest(), error);
    if (ahead_) {
      ahead_->NextChunk(level.records.get(), level.size, levels_.Fd(levels_.Depth() - 1));
    }
    return level.size > 0;
  }

  // Reads the folder open on `fd` from where its reading stands into `level`, in place of what it
  // held.
  TReadEnd ReadChunk(int fd, TLevel& level) {
    scratch_.Clear();
    const TReadEnd end = scratch_.Append(fd, kChunkBytes);
    ResolveTypes(fd, scratch_.Data(), scratch_.Size());
    level.records = scratch_.Copy();
    level.size = scratch_.Size();
    level.next = 0;
    level.more = end.more && end.error == 0;
    // A big folder's buffer is not kept for the small ones after it.
    if (scratch_.Size() > kChunkBytes) scratch_.Release();
    return end;
  }

  void Push(TLevel level, TSharedFd fd, const TFolderIdentity& identity, const char* name) {
    const off64_t resume = level.more ? ResumeAfter(level.records.get(), level.size) : 0;
    walk_.push_back(std::move(level));
    levels_.Push(std::move(fd), identity.id, name);
    levels_.SetResume(resume);
    ancestry_.Insert(identity.id);
  }

  // The deepest folder's descriptor to ask about its entries by: the read-ahead's, if it holds one,
  // or the walk's own, opened again if need be; null, with errno set, when the folder cannot be
  // reached again.
  TSharedFd AskingFd() {
    if (ahead_) {
      if (TSharedFd fd = ahead_->AnchorFd()) return fd;
    }
    if (levels_.Deepest() < 0) return nullptr;
    return levels_.Fd(levels_.Depth() - 1);
  }

  // The path of the deepest folder's entry at `record`, for a message.
  std::string PathOf(std::size_t record) const {
    std::string path = PathOfDeepest();
    if (!path.empty() && path.back() != '/') path += '/';
    return path + NameAt(record);
  }

  std::string PathOfDeepest() const {
    std::string path = levels_.RootPath();
    for (std::size_t level = 1; level < levels_.Depth(); ++level) {
      if (!path.empty() && path.back() != '/') path += '/';
      path += levels_.Name(level);
    }
    return path;
  }

  void ReportFailure(const std::string& path, int error) const {
    if (options_.readFailed) options_.readFailed(path, error);
  }

  bool NotOpened(const std::string& path, int error) const {
    if (options_.openFailed) options_.openFailed(path, error);
    return false;
  }

  void StartReadingAhead() {
    const std::size_t share = levels_.Total() / 2;
    if (share == 0) return;
    TReadAheadLimits limits = kAheadLimits;
    limits.descriptors = share;
    limits.adaptive = options_.readAhead == TReadAheadMode::kAdaptive;
    ahead_ = std::make_unique<TReadAhead>(limits, scope_,
                                          std::make_unique<TReadQueue>(1, options_.afterReadAhead),
                                          waits_, options_.afterReadAhead);
    levels_.SetAside(share);
  }

  // The process is out of descriptors: the walk needs them more than the read-ahead does.
  bool SpareReadAhead() {
    if (!ahead_) return false;
    ahead_.reset();
    levels_.SetAside(0);
    return true;
  }

  const TPosixDirOptions options_;
  const TWalkScope scope_;
  TWaitHooks waits_;
  TRecordBuffer scratch_;
  TOpenLevels levels_;
  std::vector<TLevel> walk_;
  TFolderIdSet ancestry_;
  TFolderIdSet linkWalked_;
  // Last, so that it goes first: no worker outlives the branch, but one stuck in the kernel.
  std::unique_ptr<TReadAhead> ahead_;
};

}  // namespace

std::unique_ptr<TDirBranch> OpenBranch(std::string path, const TWalkScope& scope,
                                       const TPosixDirOptions& options, std::size_t maxOpen) {
  auto branch = std::make_unique<TPosixBranch>(std::move(path), scope, options, maxOpen);
  if (!branch->OpenRoot()) {
    const int error = errno;
    branch.reset();
    errno = error;
    return nullptr;
  }
  return branch;
}

}  // namespace kestrova::posix
