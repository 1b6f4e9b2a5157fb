// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "aheadDepth.h"
#include "folderIdentity.h"
#include "openLevels.h"
#include "readQueue.h"
#include "waitHooks.h"
#include "walkScope.h"

namespace kestrova::posix {

struct TReadAheadLimits {
  std::size_t descriptors = 0;  // held by the read-ahead at once, reads in flight included
  std::size_t folders = 0;      // read or being read and not yet entered by the walk
  std::size_t bytes = 0;        // of records read and not yet entered by the walk
  std::size_t folderBytes = 0;  // read of one folder; the walk reads the rest of a bigger one
  std::size_t reads = 0;        // in flight at most: the most depth of requests the storage sees
  std::size_t firstReads = 0;   // in flight at first
  // Requests waiting their turn beyond the depth, at most, so that a worker goes from one read to
  // the next without sleeping, and the walk has one to read itself rather than wait idle.
  std::size_t waiting = 0;
  bool adaptive = true;  // the depth follows the walk's pace; otherwise it stays at `reads`
};

// A folder read ahead, as the walk is handed it.
struct TAheadRead {
  TFolderIdentity identity;
  std::unique_ptr<char[]> records;  // with their types resolved
  std::size_t size = 0;
  bool more = false;  // records are still to be read, on `fd`, from where its reading stands
  TSharedFd fd;       // open when it holds folders the walk will enter, or more records
};

// A folder that the read-ahead knows of: one the walk is in (an anchor) or one it will enter.
struct TAheadFolder;

// Reads ahead, through a queue of requests carried out on worker threads, the folders the walk will
// enter next, in the order it will enter them, at most a bounded distance ahead, and hands them
// over in that order: the policy, which knows the walk's order and nothing of threads. The walk
// tells it which folders it is in (PushFolder, NextChunk, PopFolder) and asks for the folder it is
// about to enter (Take); every call comes from the walk's thread, which is also the one that takes
// the queue's answers. Only real folders are read ahead, each as it was when it was read, and only
// when its name led to the folder its parent's entry named (IsRecordedFolder).
class TReadAhead {
 public:
  // Reads only the folders that `scope`, which must outlive it, says the walk enters, the first
  // folder pushed being the chosen one. `waits` brackets the walk's waits for a folder being read.
  // `afterRead` is called after each folder the walk reads itself in place of a worker, as the
  // queue calls it after a worker's.
  TReadAhead(TReadAheadLimits limits, const TWalkScope& scope,
             std::unique_ptr<TFolderRequests> queue, TWaitHooks& waits,
             std::function<void()> afterRead = {});
  TReadAhead(const TReadAhead&) = delete;
  TReadAhead& operator=(const TReadAhead&) = delete;
  ~TReadAhead();

  // The walk now searches a folder that it has read itself: its records, which stay where they are
  // until the next NextChunk or PopFolder, its descriptor (null if closed) and which folder it is.
  void PushFolder(const char* records, std::size_t size, TSharedFd fd,
                  const TFolderIdentity& identity);
  // The walk has read the deepest folder's next records, having gone through its last ones; they
  // stay where they are until the next NextChunk or PopFolder. `fd` is the descriptor it read them
  // on.
  void NextChunk(const char* records, std::size_t size, TSharedFd fd);
  void PopFolder();

  // The folder named by the record [record, recordEnd) among the deepest folder's records, read
  // ahead. Waits while a worker reads it, and reads it there and then if no worker has begun it.
  // Nothing when it was not read ahead, or could not be: the walk then reads it itself and the
  // read-ahead never will. The walk enters the folder given by calling Keep, keeping its records
  // where they are; any other call forgets it.
  std::optional<TAheadRead> Take(std::size_t record, std::size_t recordEnd);
  void Keep() { tentative_ = false; }

  // The descriptor of the deepest folder the walk is in, if the read-ahead holds one.
  TSharedFd AnchorFd() const;
  // Reads in flight at most, for now.
  std::size_t Depth() const { return depth_; }

 private:
  void Await(TAheadFolder& folder);
  void Collect(const TAheadFolder* awaited);
  void Apply(TFolderAnswer answer);
  void Dispatch();
  TAheadFolder* Search(TAheadFolder& folder);
  TAheadFolder* AddChild(TAheadFolder& parent, std::size_t record);
  bool SubmitRead(TAheadFolder& folder);
  void Paced(std::optional<std::chrono::nanoseconds> took);
  std::size_t Descriptors() const;
  void HoldFd(TAheadFolder& folder, TSharedFd fd);
  void PushAnchor(std::unique_ptr<TAheadFolder> folder);
  void PopAnchor();
  void DropTentative();
  void DropChildren(TAheadFolder& folder);
  void Discard(std::unique_ptr<TAheadFolder> folder);
  void Removed(TAheadFolder& folder);
  void CloseIfDone(TAheadFolder& folder);
  void Forget(TAheadFolder& folder);

  TReadAheadLimits limits_;
  const TWalkScope& scope_;
  TWaitHooks& waits_;
  std::function<void()> afterRead_;
  TAheadDepth pace_;
  std::size_t depth_;
  // The walk's branch, deepest last.
  std::vector<std::unique_ptr<TAheadFolder>> anchors_;
  std::vector<TAheadFolder*> live_;  // anchors that may still lead to reading, deepest last
  bool tentative_ = false;  // the deepest anchor is what Take gave, not yet kept; the walk's own
  std::vector<std::unique_ptr<TAheadFolder>> orphans_;  // dropped while a read of them is out
  std::size_t window_ = 0;
  std::size_t bytes_ = 0;
  std::size_t descriptors_ = 0;  // held by the folders
  std::size_t reads_ = 0;        // submitted and not yet answered
  TRecordBuffer scratch_;        // for the folders the walk reads itself while it waits
  // Last, so that it goes first: no answer comes after the folders it is about are gone.
  std::unique_ptr<TFolderRequests> queue_;
};

}  // namespace kestrova::posix
