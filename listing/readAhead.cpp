// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
#include "readAhead.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "folderRecords.h"

namespace kestrova::posix {
namespace {

// A file's timestamps move in steps of the kernel's clock tick, a hundredth of a second at the
// coarsest, so a folder changed less than a step before it was read may change again after the
// read and keep its stamp. Such a folder is read again when the walk gets there.
constexpr long long kTimestampGrain = 20'000'000;  // nanoseconds

long long Nanoseconds(const timespec& time) {
  return static_cast<long long>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

bool ChangedLongBefore(const timespec& changed, const timespec& askedAt) {
  return Nanoseconds(changed) + kTimestampGrain < Nanoseconds(askedAt);
}

std::uint64_t TagOf(const TAheadFolder& folder) {
  return reinterpret_cast<std::uintptr_t>(&folder);
}

const char* NameOf(const TAheadFolder& folder) {
  return folder.parent->records.get() + folder.record + kRecordNameOffset;
}

}  // namespace

TReadAhead::TReadAhead(TReadAheadLimits limits, TAheadRule& rule, std::function<void()> afterRead)
    : limits_(limits),
      rule_(rule),
      depth_(std::clamp<std::size_t>(limits.firstReads, 1, limits.reads)),
      queue_(depth_, std::move(afterRead)) {}

TReadAhead::~TReadAhead() = default;

void TReadAhead::PushFolder(const char* records, std::size_t size, int fd) {
  DropTentative();
  Collect(nullptr);
  auto folder = std::make_unique<TAheadFolder>();
  folder->state = TAheadFolder::TState::kReady;
  const bool untyped = HoldsUntypedEntry(records, size);
  // Without a folder to read from it, the walk's folder is only a place in the order.
  if (fd >= 0 && descriptors_ < limits_.descriptors && HoldsWalkedFolder(records, size, untyped)) {
    TUniqueFd copy(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
    if (copy) {
      folder->fd = std::make_shared<const TUniqueFd>(std::move(copy));
      ++descriptors_;
      folder->records = std::make_unique_for_overwrite<char[]>(size);
      std::memcpy(folder->records.get(), records, size);
      folder->size = size;
    }
  }
  if (folder->fd && untyped) {
    // Which of its entries are folders is asked of each in turn, by a worker while the walk goes
    // on.
    TFolderRequest request;
    request.op = TFolderOp::kTypes;
    request.tag = TagOf(*folder);
    request.base = folder->fd;
    request.records = std::move(folder->records);
    request.size = size;
    if (queue_.Submit(std::move(request), TPriority::kSoon)) {
      folder->typing = true;
      ++folder->pending;
    } else {
      // Its records went with the request: nothing can be read ahead from it.
      folder->fd.reset();
      --descriptors_;
      folder->size = 0;
    }
  }
  PushAnchor(std::move(folder));
  Dispatch();
}

void TReadAhead::PopFolder() {
  DropTentative();
  PopAnchor();
  Collect(nullptr);
  Dispatch();
}

const TAheadFolder* TReadAhead::Take(std::size_t record, std::size_t recordEnd,
                                     const std::function<void()>& beforeWait) {
  DropTentative();
  Collect(nullptr);
  TAheadFolder& anchor = *anchors_.back();
  while (!anchor.children.empty() && anchor.children.front()->record < record) {
    // A folder the walk passed by without entering: it is no longer wanted.
    std::unique_ptr<TAheadFolder> passed = std::move(anchor.children.front());
    anchor.children.pop_front();
    Removed(*passed);
    Discard(std::move(passed));
  }
  TAheadFolder* folder = nullptr;
  if (!anchor.children.empty() && anchor.children.front()->record == record) {
    folder = anchor.children.front().get();
  } else if (anchor.scan <= record) {
    // The read-ahead has not got this far: this folder is read before any other.
    anchor.scan = recordEnd;
    if (anchor.fd && !anchor.typing) {
      const TRecord entry = ReadRecord(anchor.records.get() + record);
      if (entry.type == DT_DIR && IsWalkedFolderName(entry.name)) {
        folder = AddChild(anchor, record);
        SubmitRead(*folder, TPriority::kNow);
      }
    }
    CloseIfDone(anchor);
  }
  if (folder == nullptr) {
    Dispatch();
    return nullptr;
  }
  const auto busy = [&] {
    return (folder->state == TAheadFolder::TState::kReading ||
            folder->check == TAheadFolder::TCheck::kAsked) &&
           queue_.Outstanding() > 0;
  };
  if (busy()) {
    if (folder->state == TAheadFolder::TState::kReading) Deepen();
    if (beforeWait) beforeWait();
    // Answers about other folders keep coming meanwhile, and with them more to read.
    while (busy()) {
      Collect(folder);
      Dispatch();
    }
  }
  std::unique_ptr<TAheadFolder> taken = std::move(anchor.children.front());
  anchor.children.pop_front();
  Removed(*taken);
  if (taken->state != TAheadFolder::TState::kReady) {
    Discard(std::move(taken));
    Dispatch();
    return nullptr;
  }
  // Pushed at once, as the walk nearly always enters what it takes; Keep confirms it.
  tentative_ = true;
  PushAnchor(std::move(taken));
  if (checkAhead_) AskChecks();
  Dispatch();
  return anchors_.back().get();
}

int TReadAhead::AnchorFd() const {
  // Not the folder Take gave, until it is kept.
  const auto& fd = anchors_[anchors_.size() - (tentative_ ? 2 : 1)]->fd;
  return fd ? fd->Get() : -1;
}

void TReadAhead::CheckAhead() {
  if (checkAhead_) return;
  checkAhead_ = true;
  queue_.AllowWorkers(depth_ + limits_.checks);
}

void TReadAhead::Deepen() {
  depth_ = std::min(2 * depth_, limits_.reads);
  queue_.AllowWorkers(depth_ + (checkAhead_ ? limits_.checks : 0));
}

void TReadAhead::Collect(const TAheadFolder* awaited) {
  if (awaited == nullptr && !queue_.HasAnswers()) return;
  // Waiting for one folder, the walk wakes for it, or once enough reads have come in to be worth
  // starting as many more.
  queue_.TakeAnswers(awaited ? std::optional(TagOf(*awaited)) : std::nullopt,
                     awaited ? std::max<std::size_t>(depth_ / 4, 1) : 0,
                     [this](TFolderAnswer answer) { Apply(std::move(answer)); });
}

void TReadAhead::Apply(TFolderAnswer answer) {
  TAheadFolder& folder = *reinterpret_cast<TAheadFolder*>(static_cast<std::uintptr_t>(answer.tag));
  --folder.pending;
  switch (answer.op) {
    case TFolderOp::kRead: {
      --reads_;
      --descriptors_;
      rule_.Note(answer.waited);
      if (folder.discarded) break;
      if (answer.error != 0 || answer.end.error != 0 || answer.end.cut ||
          !ChangedLongBefore(answer.stamp.changed, answer.askedAt)) {
        folder.state = TAheadFolder::TState::kFailed;
        // Short of descriptors: the walk needs them more than the read-ahead does.
        if (answer.error == EMFILE || answer.error == ENFILE) limits_.descriptors = descriptors_;
        break;
      }
      folder.state = TAheadFolder::TState::kReady;
      folder.stamp = answer.stamp;
      folder.records = std::move(answer.records);
      folder.size = answer.size;
      if (folder.inWindow) bytes_ += folder.size;
      if (descriptors_ < limits_.descriptors &&
          HoldsWalkedFolder(folder.records.get(), folder.size)) {
        folder.fd = std::make_shared<const TUniqueFd>(std::move(answer.fd));
        ++descriptors_;
      } else {
        folder.scan = folder.size;
      }
      // Its folders can now be read, and the search must look below it again.
      for (TAheadFolder* above = &folder; above != nullptr; above = above->parent) {
        above->dry = false;
      }
      break;
    }
    case TFolderOp::kCheck:
      folder.check = TAheadFolder::TCheck::kAnswered;
      if (answer.error == 0) folder.checked = answer.stamp;
      break;
    case TFolderOp::kTypes:
      folder.typing = false;
      if (folder.discarded) break;
      folder.records = std::move(answer.records);
      if (!HoldsWalkedFolder(folder.records.get(), folder.size)) folder.scan = folder.size;
      for (TAheadFolder* above = &folder; above != nullptr; above = above->parent) {
        above->dry = false;
      }
      CloseIfDone(folder);
      break;
  }
  if (folder.discarded && folder.pending == 0) Forget(folder);
}

// Starts reading the next folders in the walk's order, as many as the limits allow.
void TReadAhead::Dispatch() {
  // Once the read-ahead has run the whole distance ahead, it waits until the walk has taken a good
  // part of it: started again for every folder taken, it would read one at a time.
  if (4 * window_ > 3 * limits_.folders || 4 * bytes_ > 3 * limits_.bytes) return;
  // Half as many again as there are workers wait their turn, so that a worker goes from one read
  // to the next without sleeping in between.
  while (reads_ < depth_ + depth_ / 2 && window_ < limits_.folders && bytes_ < limits_.bytes &&
         descriptors_ < limits_.descriptors) {
    TAheadFolder* next = nullptr;
    // The deepest folder of the walk's branch comes first: its folders are entered before the
    // remaining ones of every folder above it.
    for (std::size_t i = live_.size(); next == nullptr && i-- > 0;) {
      TAheadFolder& anchor = *live_[i];
      if (!anchor.fd && anchor.children.empty()) {
        live_.erase(live_.begin() + static_cast<std::ptrdiff_t>(i));
        continue;
      }
      next = Search(anchor);
    }
    if (next == nullptr || !SubmitRead(*next, TPriority::kLater)) return;
  }
}

// The first folder, in the order the walk will enter them, below `folder` that no one has started
// to read: within a folder's subtree, the subtrees of the folders already read come before the
// folder's next own one.
TAheadFolder* TReadAhead::Search(TAheadFolder& folder) {
  if (folder.dry) return nullptr;
  for (const auto& child : folder.children) {
    if (child->state != TAheadFolder::TState::kReady) continue;
    if (TAheadFolder* const found = Search(*child)) return found;
  }
  if (!folder.fd || folder.typing) {
    folder.dry = true;
    return nullptr;
  }
  while (folder.scan < folder.size) {
    const std::size_t at = folder.scan;
    const TRecord record = ReadRecord(folder.records.get() + at);
    folder.scan += record.length;
    if (record.type == DT_DIR && IsWalkedFolderName(record.name)) return AddChild(folder, at);
  }
  CloseIfDone(folder);
  folder.dry = true;
  return nullptr;
}

TAheadFolder* TReadAhead::AddChild(TAheadFolder& parent, std::size_t record) {
  auto child = std::make_unique<TAheadFolder>();
  child->parent = &parent;
  child->record = record;
  parent.children.push_back(std::move(child));
  ++parent.uncheckedChildren;
  return parent.children.back().get();
}

bool TReadAhead::SubmitRead(TAheadFolder& folder, TPriority priority) {
  TFolderRequest request;
  request.op = TFolderOp::kRead;
  request.tag = TagOf(folder);
  request.base = folder.parent->fd;
  request.name = NameOf(folder);
  // A folder bigger than the room left is the walk's to read.
  request.most = std::max(limits_.bytes > bytes_ ? limits_.bytes - bytes_ : 0, limits_.bytes / 4);
  folder.state = TAheadFolder::TState::kReading;
  if (!queue_.Submit(std::move(request), priority)) {
    folder.state = TAheadFolder::TState::kFailed;
    return false;
  }
  folder.inWindow = true;
  ++window_;
  ++reads_;
  ++descriptors_;
  ++folder.pending;
  return true;
}

// Asks for the checks of the folders the walk will enter next, in its order, as far as that order
// is known: up to a folder not yet read, whose folders come before the next ones.
void TReadAhead::AskChecks() {
  const auto askIn = [this](auto& self, TAheadFolder& folder) -> bool {
    for (const auto& child : folder.children) {
      if (checks_ >= limits_.checks || child->state == TAheadFolder::TState::kReading) return false;
      if (child->state == TAheadFolder::TState::kFailed) continue;
      if (child->check == TAheadFolder::TCheck::kNone && !AskCheck(*child)) return false;
      if (!self(self, *child)) return false;
    }
    return folder.scan >= folder.size && !folder.typing;
  };
  for (std::size_t i = anchors_.size(); i-- > 0;) {
    if (!askIn(askIn, *anchors_[i])) return;
  }
}

bool TReadAhead::AskCheck(TAheadFolder& folder) {
  TAheadFolder& parent = *folder.parent;
  if (!parent.fd) return true;  // the walk checks it itself
  TFolderRequest request;
  request.op = TFolderOp::kCheck;
  request.tag = TagOf(folder);
  request.base = parent.fd;
  request.name = NameOf(folder);
  if (!queue_.Submit(std::move(request), TPriority::kSoon)) return false;
  folder.check = TAheadFolder::TCheck::kAsked;
  ++folder.pending;
  ++checks_;
  --parent.uncheckedChildren;
  CloseIfDone(parent);
  return true;
}

void TReadAhead::PushAnchor(std::unique_ptr<TAheadFolder> folder) {
  folder->parent = nullptr;
  if (folder->fd || !folder->children.empty()) live_.push_back(folder.get());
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

// Everything below `folder` goes with it; what a worker still reads or checks goes once the answer
// has come.
void TReadAhead::Discard(std::unique_ptr<TAheadFolder> folder) {
  for (auto& child : folder->children) {
    Removed(*child);
    Discard(std::move(child));
  }
  folder->children.clear();
  if (folder->fd) {
    folder->fd.reset();
    --descriptors_;
  }
  if (folder->pending > 0) {
    folder->discarded = true;
    orphans_.push_back(std::move(folder));
  }
}

// The folder leaves its parent's folders: taken by the walk, or dropped.
void TReadAhead::Removed(TAheadFolder& folder) {
  LeaveWindow(folder);
  if (folder.check != TAheadFolder::TCheck::kNone) {
    --checks_;
  } else if (folder.parent != nullptr) {
    --folder.parent->uncheckedChildren;
    CloseIfDone(*folder.parent);
  }
}

void TReadAhead::LeaveWindow(TAheadFolder& folder) {
  if (!folder.inWindow) return;
  folder.inWindow = false;
  --window_;
  if (folder.state == TAheadFolder::TState::kReady) bytes_ -= folder.size;
}

// A folder's descriptor is kept while folders of its own may still be read from it, and, when
// checking ahead, checked.
void TReadAhead::CloseIfDone(TAheadFolder& folder) {
  if (!folder.fd || folder.typing || folder.scan < folder.size) return;
  if (checkAhead_ && folder.uncheckedChildren > 0) return;
  folder.fd.reset();
  --descriptors_;
}

void TReadAhead::Forget(TAheadFolder& folder) {
  const auto orphan = std::find_if(orphans_.begin(), orphans_.end(),
                                   [&](const auto& held) { return held.get() == &folder; });
  if (orphan != orphans_.end()) orphans_.erase(orphan);
}

}  // namespace kestrova::posix
