// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
#include "readAhead.h"

#include <fcntl.h>
#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "folderRecords.h"

namespace kestrova::posix {

struct TAheadFolder {
  enum class TState : std::uint8_t { kReading, kReady, kFailed };

  TState state = TState::kReading;
  TFolderIdentity identity;
  std::unique_ptr<char[]> own;    // its records, until the walk takes them
  const char* records = nullptr;  // its own or, for an anchor, the walk's
  std::size_t size = 0;
  bool more = false;
  TSharedFd fd;  // while folders of its own may be read from it
  TAheadFolder* parent = nullptr;
  std::size_t depth = 0;   // levels below the chosen folder
  std::size_t record = 0;  // where its record starts among its parent's
  std::size_t scan = 0;    // its first record not yet looked at for folders
  // Read ahead or being read, in the walk's order; those before `firstChild` are gone.
  std::vector<std::unique_ptr<TAheadFolder>> children;
  std::size_t firstChild = 0;
  bool reading = false;   // a read of it is out
  bool inWindow = false;  // counts against the read-ahead's distance
  bool dry = false;       // nothing below it can be started until a folder below is read
  bool discarded = false;

  bool HasChildren() const { return firstChild < children.size(); }
  TAheadFolder& FirstChild() const { return *children[firstChild]; }
  std::unique_ptr<TAheadFolder> PopFirstChild() {
    std::unique_ptr<TAheadFolder> child = std::move(children[firstChild++]);
    // The slots of those gone are given back now and then, so that a folder of many folders does
    // not keep one for each.
    if (firstChild == children.size() || (firstChild >= 1024 && 2 * firstChild > children.size())) {
      children.erase(children.begin(), children.begin() + static_cast<std::ptrdiff_t>(firstChild));
      firstChild = 0;
    }
    return child;
  }
};

namespace {

// The times the calling thread has gone to sleep.
long Sleeps() {
  rusage usage{};
  ::getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_nvcsw;
}

std::uint64_t TagOf(const TAheadFolder& folder) {
  return reinterpret_cast<std::uintptr_t>(&folder);
}

TRecord RecordOf(const TAheadFolder& folder) {
  return ReadRecord(folder.parent->records + folder.record);
}

}  // namespace

TReadAhead::TReadAhead(TReadAheadLimits limits, const TWalkScope& scope,
                       std::unique_ptr<TFolderRequests> queue, TWaitHooks& waits,
                       std::function<void()> afterRead)
    : limits_(limits),
      scope_(scope),
      waits_(waits),
      afterRead_(std::move(afterRead)),
      pace_(limits.adaptive ? limits.firstReads : limits.reads, limits.reads,
            TAheadDepth::TClock::now(), Sleeps()),
      depth_(pace_.Depth()),
      queue_(std::move(queue)) {
  queue_->AllowWorkers(depth_);
}

TReadAhead::~TReadAhead() = default;

void TReadAhead::PushFolder(const char* records, std::size_t size, TSharedFd fd,
                            const TFolderIdentity& identity) {
  Paced(std::nullopt);
  DropTentative();
  Collect(nullptr);
  auto folder = std::make_unique<TAheadFolder>();
  folder->state = TAheadFolder::TState::kReady;
  folder->identity = identity;
  folder->depth = anchors_.size();
  folder->records = records;
  folder->size = size;
  // Without a descriptor to read from it, the walk's folder is only a place in the order.
  if (HoldsEnteredFolder(records, size, scope_, folder->depth)) HoldFd(*folder, std::move(fd));
  if (!folder->fd) folder->scan = size;
  PushAnchor(std::move(folder));
  Dispatch();
}

void TReadAhead::NextChunk(const char* records, std::size_t size, TSharedFd fd) {
  DropTentative();
  Collect(nullptr);
  TAheadFolder& anchor = *anchors_.back();
  // The walk has gone through every entry of the chunk before: what is left of it is not wanted.
  DropChildren(anchor);
  anchor.records = records;
  anchor.size = size;
  anchor.scan = 0;
  if (anchor.fd) {
    anchor.fd.reset();
    --descriptors_;
  }
  if (HoldsEnteredFolder(records, size, scope_, anchor.depth)) HoldFd(anchor, std::move(fd));
  if (!anchor.fd) anchor.scan = size;
  if (anchor.fd && (live_.empty() || live_.back() != &anchor)) live_.push_back(&anchor);
  for (TAheadFolder* above = &anchor; above != nullptr; above = above->parent) above->dry = false;
  Dispatch();
}

void TReadAhead::PopFolder() {
  DropTentative();
  PopAnchor();
  Collect(nullptr);
  Dispatch();
}

std::optional<TAheadRead> TReadAhead::Take(std::size_t record, std::size_t recordEnd) {
  DropTentative();
  Collect(nullptr);
  TAheadFolder& anchor = *anchors_.back();
  while (anchor.HasChildren() && anchor.FirstChild().record < record) {
    // A folder the walk passed by without entering: it is no longer wanted.
    std::unique_ptr<TAheadFolder> passed = anchor.PopFirstChild();
    Removed(*passed);
    Discard(std::move(passed));
  }
  if (!anchor.HasChildren() || anchor.FirstChild().record != record) {
    if (anchor.scan <= record) {
      // The read-ahead has not got this far, and now never will: the walk reads it itself.
      anchor.scan = recordEnd;
      CloseIfDone(anchor);
    }
    Dispatch();
    return std::nullopt;
  }
  TAheadFolder* folder = &anchor.FirstChild();
  if (folder->state == TAheadFolder::TState::kReading) Await(*folder);
  std::unique_ptr<TAheadFolder> taken = anchor.PopFirstChild();
  Removed(*taken);
  if (taken->state != TAheadFolder::TState::kReady) {
    Discard(std::move(taken));
    Dispatch();
    return std::nullopt;
  }
  TAheadRead read;
  read.identity = taken->identity;
  read.records = std::move(taken->own);
  read.size = taken->size;
  read.more = taken->more;
  read.fd = taken->fd;
  // Pushed at once, as the walk nearly always enters what it takes; Keep confirms it.
  tentative_ = true;
  PushAnchor(std::move(taken));
  Dispatch();
  return read;
}

TSharedFd TReadAhead::AnchorFd() const {
  // Not the folder Take gave, until it is kept.
  return anchors_[anchors_.size() - (tentative_ ? 2 : 1)]->fd;
}

// Waits for the folder being read. The walk reads it itself if no worker has begun it, rather than
// wait for one.
void TReadAhead::Await(TAheadFolder& folder) {
  const TWaitScope wait(waits_);
  while (folder.state == TAheadFolder::TState::kReading) {
    if (std::optional<TFolderRequest> request = queue_->Withdraw(TagOf(folder))) {
      Apply(ReadFolder(*request, scratch_));
      if (afterRead_) afterRead_();
      Collect(nullptr);
    } else {
      // Answers about other folders keep coming meanwhile, and with them more to read.
      Collect(&folder);
    }
    Dispatch();
  }
}

void TReadAhead::Paced(std::optional<std::chrono::nanoseconds> took) {
  if (!limits_.adaptive) return;
  pace_.Read(
      took, [] { return TAheadDepth::TClock::now(); }, Sleeps);
  if (pace_.Depth() == depth_) return;
  depth_ = pace_.Depth();
  queue_->AllowWorkers(depth_);
}

void TReadAhead::Collect(const TAheadFolder* awaited) {
  if (awaited == nullptr && !queue_->HasAnswers()) return;
  // Waiting for one folder, the walk wakes for it, or once enough reads have come in to be worth
  // starting as many more.
  queue_->TakeAnswers(awaited ? std::optional(TagOf(*awaited)) : std::nullopt,
                      awaited ? std::max<std::size_t>(depth_ / 4, 1) : 0,
                      [this](TFolderAnswer answer) { Apply(std::move(answer)); });
}

void TReadAhead::Apply(TFolderAnswer answer) {
  Paced(answer.took);
  TAheadFolder& folder = *reinterpret_cast<TAheadFolder*>(static_cast<std::uintptr_t>(answer.tag));
  folder.reading = false;
  --reads_;
  if (folder.discarded) return Forget(folder);
  if (answer.error != 0 || !IsRecordedFolder(RecordOf(folder).inode, answer.identity,
                                             folder.parent->identity.id.device)) {
    folder.state = TAheadFolder::TState::kFailed;
    // Short of descriptors: the walk needs them more than the read-ahead does.
    if (answer.error == EMFILE || answer.error == ENFILE) limits_.descriptors = Descriptors();
    return;
  }
  folder.state = TAheadFolder::TState::kReady;
  folder.identity = answer.identity;
  folder.own = std::move(answer.records);
  folder.records = folder.own.get();
  folder.size = answer.size;
  folder.more = answer.end.more;
  if (folder.inWindow) bytes_ += folder.size;
  if (answer.fd) HoldFd(folder, std::make_shared<const TUniqueFd>(std::move(answer.fd)));
  // Its own folders are read from its descriptor; the walk reads its further records on it.
  if (!folder.fd || !HoldsEnteredFolder(folder.records, folder.size, scope_, folder.depth)) {
    folder.scan = folder.size;
  }
  CloseIfDone(folder);
  // Its folders can now be read, and the search must look below it again.
  for (TAheadFolder* above = &folder; above != nullptr; above = above->parent) above->dry = false;
}

// Starts reading the next folders in the walk's order, as many as the limits allow.
void TReadAhead::Dispatch() {
  // Once the read-ahead has run the whole distance ahead, it waits until the walk has taken a good
  // part of it: started again for every folder taken, it would read one at a time.
  if (4 * window_ > 3 * limits_.folders || 4 * bytes_ > 3 * limits_.bytes) return;
  if (depth_ == 0) return;
  const std::size_t waiting = std::min(limits_.waiting, 4 * depth_ + 16);
  while (reads_ < depth_ + waiting && window_ < limits_.folders && bytes_ < limits_.bytes &&
         Descriptors() < limits_.descriptors) {
    TAheadFolder* next = nullptr;
    // The deepest folder of the walk's branch comes first: its folders are entered before the
    // remaining ones of every folder above it.
    for (std::size_t i = live_.size(); next == nullptr && i-- > 0;) {
      TAheadFolder& anchor = *live_[i];
      if (!anchor.fd && !anchor.HasChildren()) {
        live_.erase(live_.begin() + static_cast<std::ptrdiff_t>(i));
        continue;
      }
      next = Search(anchor);
    }
    if (next == nullptr || !SubmitRead(*next)) return;
  }
}

// The first folder, in the order the walk will enter them, below `folder` that no one has started
// to read: within a folder's subtree, the subtrees of the folders already read come before the
// folder's next own one.
TAheadFolder* TReadAhead::Search(TAheadFolder& folder) {
  if (folder.dry) return nullptr;
  for (std::size_t i = folder.firstChild; i < folder.children.size(); ++i) {
    TAheadFolder& child = *folder.children[i];
    if (child.state != TAheadFolder::TState::kReady) continue;
    if (TAheadFolder* const found = Search(child)) return found;
  }
  if (folder.fd) {
    while (folder.scan < folder.size) {
      const std::size_t at = folder.scan;
      const TRecord record = ReadRecord(folder.records + at);
      folder.scan += record.length;
      if (record.type == DT_DIR && scope_.Enters(record.name, folder.depth + 1)) {
        return AddChild(folder, at);
      }
    }
    CloseIfDone(folder);
  }
  folder.dry = true;
  return nullptr;
}

TAheadFolder* TReadAhead::AddChild(TAheadFolder& parent, std::size_t record) {
  auto child = std::make_unique<TAheadFolder>();
  child->parent = &parent;
  child->depth = parent.depth + 1;
  child->record = record;
  parent.children.push_back(std::move(child));
  return parent.children.back().get();
}

bool TReadAhead::SubmitRead(TAheadFolder& folder) {
  TFolderRequest request;
  request.tag = TagOf(folder);
  request.base = folder.parent->fd;
  request.name = RecordOf(folder).name;
  request.most = limits_.folderBytes;
  if (!queue_->Submit(std::move(request))) {
    folder.state = TAheadFolder::TState::kFailed;
    return false;
  }
  folder.reading = true;
  folder.inWindow = true;
  ++window_;
  ++reads_;
  return true;
}

// Those the folders hold, and one for each read a worker may be in.
std::size_t TReadAhead::Descriptors() const { return descriptors_ + std::min(reads_, depth_); }

void TReadAhead::HoldFd(TAheadFolder& folder, TSharedFd fd) {
  if (!fd || Descriptors() >= limits_.descriptors) return;
  folder.fd = std::move(fd);
  ++descriptors_;
}

void TReadAhead::PushAnchor(std::unique_ptr<TAheadFolder> folder) {
  folder->parent = nullptr;
  if (folder->fd || folder->HasChildren()) live_.push_back(folder.get());
  anchors_.push_back(std::move(folder));
}

void TReadAhead::PopAnchor() {
  if (!live_.empty() && live_.back() == anchors_.back().get()) live_.pop_back();
  Discard(std::move(anchors_.back()));
  anchors_.pop_back();
}

void TReadAhead::DropTentative() {
  if (!tentative_) return;
  tentative_ = false;
  PopAnchor();
}

void TReadAhead::DropChildren(TAheadFolder& folder) {
  while (folder.HasChildren()) {
    std::unique_ptr<TAheadFolder> child = folder.PopFirstChild();
    Removed(*child);
    Discard(std::move(child));
  }
}

// Everything below `folder` goes with it; one still being read goes once its answer has come.
void TReadAhead::Discard(std::unique_ptr<TAheadFolder> folder) {
  DropChildren(*folder);
  if (folder->fd) {
    folder->fd.reset();
    --descriptors_;
  }
  if (folder->reading) {
    folder->discarded = true;
    orphans_.push_back(std::move(folder));
  }
}

// The folder leaves its parent's folders: taken by the walk, or dropped.
void TReadAhead::Removed(TAheadFolder& folder) {
  if (!folder.inWindow) return;
  folder.inWindow = false;
  --window_;
  if (folder.state == TAheadFolder::TState::kReady) bytes_ -= folder.size;
}

// A folder's descriptor is kept while folders of its own may still be read from it.
void TReadAhead::CloseIfDone(TAheadFolder& folder) {
  if (!folder.fd || folder.scan < folder.size) return;
  // The walk goes on reading a folder with more records on this descriptor: it is handed over.
  if (folder.more && folder.parent != nullptr) return;
  folder.fd.reset();
  --descriptors_;
}

void TReadAhead::Forget(TAheadFolder& folder) {
  const auto orphan = std::find_if(orphans_.begin(), orphans_.end(),
                                   [&](const auto& held) { return held.get() == &folder; });
  if (orphan != orphans_.end()) orphans_.erase(orphan);
}

}  // namespace kestrova::posix
