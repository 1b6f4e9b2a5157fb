// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
#pragma once

#include <time.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "folderIdSet.h"
#include "folderRecords.h"
#include "uniqueFd.h"

namespace kestrova::posix {

enum class TFolderOp : std::uint8_t {
  kRead,   // open the folder `name` below `base`, say which folder it is, and read it
  kCheck,  // say which folder `name` below `base` is now, following a link, and its stamp
  kTypes,  // fill in the types of `records`, entries of the folder open on `base`
};

struct TFolderRequest {
  TFolderOp op = TFolderOp::kRead;
  std::uint64_t tag = 0;  // the asker's own, given back with the answer
  // Co-owned, so that it stays open for as long as a worker may use it, the asker gone or not.
  std::shared_ptr<const TUniqueFd> base;
  std::string name;
  std::size_t most = std::numeric_limits<std::size_t>::max();  // kRead: bytes of records to read
  std::unique_ptr<char[]> records;                             // kTypes
  std::size_t size = 0;
};

struct TFolderAnswer {
  TFolderOp op = TFolderOp::kRead;
  std::uint64_t tag = 0;
  int error = 0;       // the folder could not be opened or asked about
  TFolderStamp stamp;  // kRead: as it was just before it was read; kCheck: as it is now
  timespec askedAt{};  // kRead: the wall clock just before the folder was asked for its stamp
  TReadEnd end;        // kRead: how its reading ended
  std::unique_ptr<char[]> records;  // kRead, kTypes: with every type the file system would tell
  std::size_t size = 0;
  TUniqueFd fd;         // kRead: the folder, still open
  bool waited = false;  // kRead: reading it waited for the disk
};

// Which requests a worker takes first.
enum class TPriority : std::uint8_t {
  kNow,    // before every other waiting
  kSoon,   // after those, before the others, in the order they came
  kLater,  // in the order they came
};

// Worker threads that carry out requests about folders and hand back the answers: a queue of
// asynchronous folder operations that knows nothing of what they are for. A request that no idle
// worker can take starts a new worker, up to a number the asker sets, so the depth of requests the
// disk or the network sees is the number of workers, and requests kept waiting beyond it let a
// worker go from one to the next without sleeping. Every call comes from the asker's one thread.
//
// The workers share nothing with the asker but the queue's state and what each request co-owns.
// A worker that cannot be started means fewer at work; with none at all, Submit says so. Going
// away, the queue drops every request not yet started and waits for the workers to finish the ones
// they are in for as long as they keep coming back; a worker stuck in the kernel (a mount that
// stopped answering) is left behind, never waited for, and ends when the kernel lets it go or with
// the process, touching nothing but what it co-owns.
class TReadQueue {
 public:
  // At most `workers` at once, until AllowWorkers says more. `afterRead` is called on a worker
  // after each folder it has read, under the queue's lock, never once the queue has begun to go.
  TReadQueue(std::size_t workers, std::function<void()> afterRead = {});
  TReadQueue(const TReadQueue&) = delete;
  TReadQueue& operator=(const TReadQueue&) = delete;
  ~TReadQueue();

  // False, with the request dropped, when no worker can be had to carry it out.
  bool Submit(TFolderRequest request, TPriority priority = TPriority::kLater);
  // Lets up to `workers` work at once from now on; never fewer than before.
  void AllowWorkers(std::size_t workers);
  // Takes every answer there is, in the order they came, calling `take` on each without the queue's
  // lock. If a request is outstanding, first waits for the answer about `awaited`, or for `enough`
  // answers of any kind, whichever comes first: the workers wake the asker for nothing less. With
  // neither, it does not wait.
  void TakeAnswers(std::optional<std::uint64_t> awaited, std::size_t enough,
                   const std::function<void(TFolderAnswer)>& take);
  // Requests submitted whose answers have not been taken.
  std::size_t Outstanding() const { return outstanding_; }
  // Whether an answer is there to be taken, without taking the queue's lock.
  bool HasAnswers() const;

 private:
  struct TShared;
  struct TJob;
  class TJobList;

  static void Work(TShared& shared, std::size_t index);
  void StartWorkerLocked();

  std::size_t mostWorkers_;
  std::shared_ptr<TShared> shared_;
  std::vector<std::thread> workers_;
  std::size_t outstanding_ = 0;
};

}  // namespace kestrova::posix
