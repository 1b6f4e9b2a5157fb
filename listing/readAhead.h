// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "diskWaits.h"
#include "folderIdSet.h"
#include "readQueue.h"
#include "uniqueFd.h"

namespace kestrova::posix {

struct TReadAheadLimits {
  std::size_t descriptors = 0;  // held by the read-ahead at once, reads in flight included
  std::size_t folders = 0;      // read or being read and not yet entered by the walk
  std::size_t bytes = 0;        // of records read and not yet entered by the walk
  std::size_t reads = 0;        // in flight at once: the depth of requests the disk or network sees
  std::size_t firstReads = 0;   // in flight at first; twice as many each time the walk waits
  std::size_t checks = 0;       // made ahead of the walk at once, once it checks ahead
};

// A folder that the read-ahead knows of: one the walk is in (an anchor) or one it will enter.
struct TAheadFolder {
  enum class TState : std::uint8_t { kReading, kReady, kFailed };
  enum class TCheck : std::uint8_t { kNone, kAsked, kAnswered };

  TState state = TState::kReading;
  TFolderStamp stamp;  // as it was when it was read
  std::unique_ptr<char[]> records;
  std::size_t size = 0;
  TCheck check = TCheck::kNone;
  std::optional<TFolderStamp>
      checked;  // as its name led to it when checked; none if it led nowhere

  // The read-ahead's own.
  TAheadFolder* parent = nullptr;
  std::size_t record = 0;               // where its record starts among the parent's
  std::shared_ptr<const TUniqueFd> fd;  // while folders of its own may be read or checked
  std::size_t scan = 0;                 // its first record not yet looked at for folders
  std::size_t uncheckedChildren = 0;    // children whose check has not been asked for
  std::deque<std::unique_ptr<TAheadFolder>> children;  // read ahead or being read, in order
  int pending = 0;                                     // requests about it not yet answered
  bool inWindow = false;                               // counts against the read-ahead's distance
  bool typing = false;  // its records are having their types filled in
  bool dry = false;     // nothing below it can be started until a folder below is read
  bool discarded = false;
};

// Reads ahead, on a queue of worker threads, the folders the walk will enter next, in the order it
// will enter them, at most a bounded distance ahead, and hands them over in that order: the policy,
// which knows the walk's order and nothing of threads. The walk tells it which folders it is in
// (PushFolder, PopFolder) and asks for the folder it is about to enter (Take); every call comes
// from the walk's thread, which is also the one that takes the queue's answers. Only real folders
// are read ahead.
//
// What it hands over is a cache, to be checked by the walk: the folder's stamp when it was read,
// and, once the walk has found checking slow and asked for checks ahead (CheckAhead), its stamp
// when its name was asked about again, no earlier than the walk's entering one of the few folders
// before it. A folder that changed within the timestamps' grain of being read cannot be told from
// one that did not, and is not handed over.
class TReadAhead {
 public:
  // `rule` hears of every folder read ahead. `afterRead` is called on a worker after each read.
  TReadAhead(TReadAheadLimits limits, TAheadRule& rule, std::function<void()> afterRead);
  TReadAhead(const TReadAhead&) = delete;
  TReadAhead& operator=(const TReadAhead&) = delete;
  ~TReadAhead();

  // The walk now searches a folder that it has read itself: its records from where the walk
  // stands, and its descriptor (-1 if closed), which is duplicated if the read-ahead needs one.
  // Drops what Take gave, unless it was kept.
  void PushFolder(const char* records, std::size_t size, int fd);
  void PopFolder();

  // The folder that the record [record, recordEnd) of the deepest folder names, read ahead: valid
  // until the next call. Reads it at once if the read-ahead has not got there, and waits while it
  // is being read or checked, calling `beforeWait` first. Null when it was not read ahead, or could
  // not be; the walk then reads it itself and the read-ahead never will. The walk enters the folder
  // given by calling Keep; any other call drops it.
  const TAheadFolder* Take(std::size_t record, std::size_t recordEnd,
                           const std::function<void()>& beforeWait);
  void Keep() { tentative_ = false; }

  // The descriptor of the deepest folder the walk is in, if the read-ahead holds one: valid until
  // the next call.
  int AnchorFd() const;
  // Checking folders by name keeps the walk waiting: from now on they are checked ahead.
  void CheckAhead();
  bool CheckingAhead() const { return checkAhead_; }

 private:
  void Collect(const TAheadFolder* awaited);
  void Apply(TFolderAnswer answer);
  void Dispatch();
  TAheadFolder* Search(TAheadFolder& folder);
  TAheadFolder* AddChild(TAheadFolder& parent, std::size_t record);
  bool SubmitRead(TAheadFolder& folder, TPriority priority);
  void Deepen();
  void AskChecks();
  bool AskCheck(TAheadFolder& folder);
  void PushAnchor(std::unique_ptr<TAheadFolder> folder);
  void PopAnchor();
  void DropTentative();
  void Discard(std::unique_ptr<TAheadFolder> folder);
  void Removed(TAheadFolder& folder);
  void LeaveWindow(TAheadFolder& folder);
  void CloseIfDone(TAheadFolder& folder);
  void Forget(TAheadFolder& folder);

  TReadAheadLimits limits_;
  TAheadRule& rule_;
  // The walk's branch, deepest last.
  std::vector<std::unique_ptr<TAheadFolder>> anchors_;
  std::vector<TAheadFolder*> live_;  // anchors that may still lead to reading, deepest last
  bool tentative_ = false;  // the deepest anchor is what Take gave, not yet kept; the walk's own
  std::vector<std::unique_ptr<TAheadFolder>> orphans_;  // dropped while a request is about them
  std::size_t window_ = 0;
  std::size_t bytes_ = 0;
  std::size_t descriptors_ = 0;
  std::size_t depth_;       // workers reading at once, for now
  std::size_t reads_ = 0;   // in flight
  std::size_t checks_ = 0;  // asked for and not yet taken by the walk
  bool checkAhead_ = false;
  // Last, so that it goes first: no answer comes after the folders it is about are gone.
  TReadQueue queue_;
};

}  // namespace kestrova::posix
