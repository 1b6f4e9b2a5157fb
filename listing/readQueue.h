// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "folderIdentity.h"
#include "folderRecords.h"
#include "openLevels.h"
#include "uniqueFd.h"

namespace kestrova::posix {

// Open the folder `name` below `base`, say which folder it is, and read it.
struct TFolderRequest {
  std::uint64_t tag = 0;  // the asker's own, given back with the answer
  // Co-owned, so that it stays open for as long as a worker may use it, the asker gone or not.
  TSharedFd base;
  std::string name;
  // Bytes of records to read at most; the rest is left to whoever takes the folder, on its
  // descriptor.
  std::size_t most = std::numeric_limits<std::size_t>::max();
};

struct TFolderAnswer {
  std::uint64_t tag = 0;
  int error = 0;  // the folder could not be opened, or its reading failed (the records are dropped)
  TFolderIdentity identity;
  TReadEnd end;
  std::unique_ptr<char[]> records;  // with their types resolved (ResolveTypes)
  std::size_t size = 0;
  // The folder, still open when it holds folders the walk will enter, or more records to read.
  TUniqueFd fd;
  std::chrono::nanoseconds took{};  // from the open to the end of the reading
};

// Carries out one request, as a worker does.
TFolderAnswer ReadFolder(const TFolderRequest& request, TRecordBuffer& scratch);

// Requests about folders carried out while the asker goes on, and their answers: what the
// read-ahead needs of a queue, so that it can be given one that answers at the test's command.
// Every call comes from the asker's one thread.
class TFolderRequests {
 public:
  virtual ~TFolderRequests() = default;

  // False, with the request dropped, when no one can be had to carry it out.
  virtual bool Submit(TFolderRequest request) = 0;
  // Takes back the request about `tag` if no one has begun to carry it out: then no answer will
  // come for it.
  virtual std::optional<TFolderRequest> Withdraw(std::uint64_t tag) = 0;
  // Lets up to `workers` work at once from now on, more or fewer than before.
  virtual void AllowWorkers(std::size_t workers) = 0;
  // Takes every answer there is, in the order they came, calling `take` on each. If a request is
  // outstanding, first waits for the answer about `awaited`, or for `enough` answers of any kind,
  // whichever comes first. With neither, it does not wait.
  virtual void TakeAnswers(std::optional<std::uint64_t> awaited, std::size_t enough,
                           const std::function<void(TFolderAnswer)>& take) = 0;
  // Requests submitted whose answers have not been taken.
  virtual std::size_t Outstanding() const = 0;
  // Whether an answer is there to be taken, cheaply.
  virtual bool HasAnswers() const = 0;
};

// Worker threads that carry out requests in the order they came and hand back the answers. A
// request that no idle worker can take starts a new worker, up to a number the asker sets, so the
// depth of requests the disk or the network sees is the number of workers at work.
//
// The workers share nothing with the asker but the queue's state and what each request co-owns.
// A worker that cannot be started means fewer at work; with none at all, Submit says so. Going
// away, the queue drops every request not yet started and waits for the workers to finish the ones
// they are in for as long as they keep coming back; a worker stuck in the kernel (a mount that
// stopped answering) is left behind, never waited for, and ends when the kernel lets it go or with
// the process, touching nothing but what it co-owns.
class TReadQueue final : public TFolderRequests {
 public:
  // At most `workers` at once, until AllowWorkers says otherwise. `afterRead` is called on a worker
  // after each folder it has read, under the queue's lock, never once the queue has begun to go.
  explicit TReadQueue(std::size_t workers, std::function<void()> afterRead = {});
  TReadQueue(const TReadQueue&) = delete;
  TReadQueue& operator=(const TReadQueue&) = delete;
  ~TReadQueue() override;

  bool Submit(TFolderRequest request) override;
  std::optional<TFolderRequest> Withdraw(std::uint64_t tag) override;
  void AllowWorkers(std::size_t workers) override;
  void TakeAnswers(std::optional<std::uint64_t> awaited, std::size_t enough,
                   const std::function<void(TFolderAnswer)>& take) override;
  std::size_t Outstanding() const override { return outstanding_; }
  bool HasAnswers() const override;

 private:
  struct TShared;
  struct TJob;
  class TJobList;

  static void Work(TShared& shared, std::size_t index);
  void StartWorkerLocked();

  std::size_t mostWorkers_;
  int spins_ = 2000;     // how long to spin for an answer before sleeping, in pauses
  unsigned unspun_ = 0;  // waits without spinning, to try it again now and then
  std::shared_ptr<TShared> shared_;
  std::vector<std::thread> workers_;
  std::size_t outstanding_ = 0;
};

}  // namespace kestrova::posix
