// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
#include "readQueue.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <system_error>
#include <utility>

#include "diskWaits.h"

namespace kestrova::posix {
namespace {

constexpr int kOpenFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY;
// The workers give way to the asker: the walk's thread is the one part of the listing that cannot
// be spread, and a worker waking from its read should not push it off the processor.
constexpr int kWorkerNice = 10;
// Going away, the queue waits this long for the next worker to come back before it leaves the
// ones still out: a read of a busy disk comes back well within it, a hung mount's never does.
constexpr auto kPatience = std::chrono::milliseconds(500);

}  // namespace

struct TReadQueue::TJob {
  TFolderRequest request;
  TFolderAnswer answer;
  std::unique_ptr<TJob> next;
};

// Jobs in order, owned by the list, with nothing to allocate to add or take one: a worker can
// always hand its answer back, memory or none.
class TReadQueue::TJobList {
 public:
  TJobList() = default;
  TJobList(const TJobList&) = delete;
  TJobList& operator=(const TJobList&) = delete;
  ~TJobList() { Clear(); }

  bool Empty() const { return head_ == nullptr; }
  void PushBack(std::unique_ptr<TJob> job) {
    TJob* const added = job.get();
    (Empty() ? head_ : tail_->next) = std::move(job);
    tail_ = added;
  }
  void PushFront(std::unique_ptr<TJob> job) {
    if (Empty()) tail_ = job.get();
    job->next = std::move(head_);
    head_ = std::move(job);
  }
  std::unique_ptr<TJob> PopFront() {
    std::unique_ptr<TJob> job = std::move(head_);
    head_ = std::move(job->next);
    if (Empty()) tail_ = nullptr;
    return job;
  }
  bool Holds(std::uint64_t tag) const {
    for (const TJob* job = head_.get(); job != nullptr; job = job->next.get()) {
      if (job->answer.tag == tag) return true;
    }
    return false;
  }
  // Takes every job of `other`, leaving it empty.
  void Splice(TJobList& other) {
    if (other.Empty()) return;
    if (Empty()) {
      head_ = std::move(other.head_);
    } else {
      tail_->next = std::move(other.head_);
    }
    tail_ = std::exchange(other.tail_, nullptr);
  }
  // One at a time, rather than down a chain of destructors.
  void Clear() {
    while (!Empty()) PopFront();
  }

 private:
  std::unique_ptr<TJob> head_;
  TJob* tail_ = nullptr;
};

struct TReadQueue::TShared {
  std::mutex mutex;
  std::condition_variable work;      // workers wait here for a job
  std::condition_variable answered;  // the asker waits here for an answer
  std::condition_variable left;      // a worker has left, the queue being gone
  TJobList soon;                     // kNow and kSoon requests, taken before
  TJobList later;
  std::size_t waitingCount = 0;
  TJobList done;
  std::atomic<std::size_t> doneCount = 0;
  std::size_t idle = 0;     // workers waiting for a job
  std::size_t running = 0;  // workers that have not left
  // What the asker waits for, when it does: the answer about a tag, or this many answers.
  std::optional<std::uint64_t> awaited;
  bool awaitedDone = false;
  std::size_t enough = 0;
  std::vector<bool> hasLeft;
  bool stop = false;
  std::function<void()> afterRead;
};

namespace {

void Read(const TFolderRequest& request, TFolderAnswer& answer, TRecordArena& scratch,
          TDiskWaits& waits) {
  ::clock_gettime(CLOCK_REALTIME, &answer.askedAt);
  const auto start = TDiskWaits::TClock::now();
  TUniqueFd fd(::openat(request.base->Get(), request.name.c_str(), kOpenFlags));
  struct stat status;
  if (!fd || ::fstat(fd.Get(), &status) != 0) {
    answer.error = errno;
    return;
  }
  answer.stamp = StampOf(status);
  scratch.Truncate(0);
  answer.end = scratch.AppendFolder(fd.Get(), request.most);
  if (answer.end.error != 0 || answer.end.cut) return;  // of no use to anyone
  if (HoldsUntypedEntry(scratch.Data(), scratch.Size())) {
    FillInTypes(fd.Get(), scratch.Data(), scratch.Size());
  }
  answer.waited = waits.Waited(start, scratch.Size());
  answer.records = std::make_unique_for_overwrite<char[]>(scratch.Size());
  if (scratch.Size() > 0) std::memcpy(answer.records.get(), scratch.Data(), scratch.Size());
  answer.size = scratch.Size();
  answer.fd = std::move(fd);
}

void Carry(TFolderRequest& request, TFolderAnswer& answer, TRecordArena& scratch,
           TDiskWaits& waits) {
  answer.op = request.op;
  answer.tag = request.tag;
  try {
    switch (request.op) {
      case TFolderOp::kRead:
        Read(request, answer, scratch, waits);
        break;
      case TFolderOp::kCheck: {
        struct stat status;
        if (::fstatat(request.base->Get(), request.name.c_str(), &status, 0) != 0) {
          answer.error = errno;
        } else {
          answer.stamp = StampOf(status);
        }
        break;
      }
      case TFolderOp::kTypes:
        FillInTypes(request.base->Get(), request.records.get(), request.size);
        answer.records = std::move(request.records);
        answer.size = request.size;
        break;
    }
  } catch (const std::bad_alloc&) {
    // A folder too big for the memory left: the asker reads it itself, or learns why not.
    answer.error = ENOMEM;
    answer.records.reset();
    answer.fd.Reset();
    scratch.Release();
  }
}

}  // namespace

TReadQueue::TReadQueue(std::size_t workers, std::function<void()> afterRead)
    : mostWorkers_(workers), shared_(std::make_shared<TShared>()) {
  shared_->afterRead = std::move(afterRead);
}

TReadQueue::~TReadQueue() {
  std::unique_lock lock(shared_->mutex);
  shared_->stop = true;
  shared_->afterRead = nullptr;
  shared_->soon.Clear();
  shared_->later.Clear();
  shared_->done.Clear();
  shared_->work.notify_all();
  for (std::size_t running = shared_->running;
       running > 0 &&
       shared_->left.wait_for(lock, kPatience, [&] { return shared_->running < running; });) {
    running = shared_->running;
  }
  for (std::size_t i = 0; i < workers_.size(); ++i) {
    if (!shared_->hasLeft[i]) workers_[i].detach();
  }
  lock.unlock();
  for (std::thread& worker : workers_) {
    if (worker.joinable()) worker.join();
  }
}

bool TReadQueue::Submit(TFolderRequest request, TPriority priority) {
  auto job = std::make_unique<TJob>();
  job->request = std::move(request);
  const std::lock_guard lock(shared_->mutex);
  if (shared_->waitingCount >= shared_->idle && workers_.size() < mostWorkers_) {
    StartWorkerLocked();
  }
  if (workers_.empty()) return false;
  switch (priority) {
    case TPriority::kNow:
      shared_->soon.PushFront(std::move(job));
      break;
    case TPriority::kSoon:
      shared_->soon.PushBack(std::move(job));
      break;
    case TPriority::kLater:
      shared_->later.PushBack(std::move(job));
      break;
  }
  ++shared_->waitingCount;
  shared_->work.notify_one();
  ++outstanding_;
  return true;
}

void TReadQueue::AllowWorkers(std::size_t workers) {
  const std::lock_guard lock(shared_->mutex);
  if (workers <= mostWorkers_) return;
  mostWorkers_ = workers;
  // As many as there are requests that no idle worker will take.
  for (std::size_t i = shared_->idle; i < shared_->waitingCount && workers_.size() < mostWorkers_;
       ++i) {
    const std::size_t before = workers_.size();
    StartWorkerLocked();
    if (workers_.size() == before) break;
  }
}

void TReadQueue::StartWorkerLocked() {
  const std::size_t index = workers_.size();
  try {
    shared_->hasLeft.push_back(false);
    try {
      workers_.emplace_back([shared = shared_, index] { Work(*shared, index); });
    } catch (...) {
      shared_->hasLeft.pop_back();
      throw;
    }
    ++shared_->running;
  } catch (const std::exception&) {
    // No thread to be had (the process's limit, or memory): the workers there are go on alone.
  }
}

void TReadQueue::TakeAnswers(std::optional<std::uint64_t> awaited, std::size_t enough,
                             const std::function<void(TFolderAnswer)>& take) {
  TJobList answers;
  {
    std::unique_lock lock(shared_->mutex);
    if ((awaited || enough > 0) && outstanding_ > 0) {
      shared_->awaited = awaited;
      shared_->awaitedDone = awaited && shared_->done.Holds(*awaited);
      shared_->enough = enough > 0 ? enough : std::numeric_limits<std::size_t>::max();
      shared_->answered.wait(lock, [&] {
        return shared_->awaitedDone ||
               shared_->doneCount.load(std::memory_order_relaxed) >= shared_->enough;
      });
      shared_->awaited.reset();
      shared_->enough = 0;
    }
    answers.Splice(shared_->done);
    shared_->doneCount.store(0, std::memory_order_relaxed);
  }
  while (!answers.Empty()) {
    --outstanding_;
    take(std::move(answers.PopFront()->answer));
  }
}

bool TReadQueue::HasAnswers() const {
  return shared_->doneCount.load(std::memory_order_relaxed) > 0;
}

void TReadQueue::Work(TShared& shared, std::size_t index) {
  ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), kWorkerNice);
  TRecordArena scratch;
  TDiskWaits waits;
  std::unique_lock lock(shared.mutex);
  for (;;) {
    while (!shared.stop && shared.waitingCount == 0) {
      ++shared.idle;
      shared.work.wait(lock);
      --shared.idle;
    }
    if (shared.stop) break;
    std::unique_ptr<TJob> job =
        shared.soon.Empty() ? shared.later.PopFront() : shared.soon.PopFront();
    --shared.waitingCount;
    lock.unlock();

    Carry(job->request, job->answer, scratch, waits);
    const bool read = job->request.op == TFolderOp::kRead;
    job->request = {};  // lets go of the folder it was asked about

    lock.lock();
    if (shared.stop) break;
    const std::uint64_t tag = job->answer.tag;
    shared.done.PushBack(std::move(job));
    const std::size_t done = shared.doneCount.fetch_add(1, std::memory_order_relaxed) + 1;
    if (shared.awaited == tag) shared.awaitedDone = true;
    if (shared.enough > 0 && (shared.awaitedDone || done >= shared.enough)) {
      shared.answered.notify_one();
    }
    if (read && shared.afterRead) shared.afterRead();
  }
  shared.hasLeft[index] = true;
  --shared.running;
  shared.left.notify_all();
}

}  // namespace kestrova::posix
