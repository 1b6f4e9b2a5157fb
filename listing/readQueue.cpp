// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
#include "readQueue.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <new>
#include <system_error>
#include <utility>

namespace kestrova::posix {
namespace {

constexpr int kOpenFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY;
// The workers give way to the asker: the walk's thread is the one part of the listing that cannot
// be spread, and a worker waking from its read should not push it off the processor.
constexpr int kWorkerNice = 10;
// Going away, the queue waits this long for the next worker to come back before it leaves the
// ones still out: a read of a busy disk comes back well within it, a hung mount's never does.
constexpr auto kPatience = std::chrono::milliseconds(500);
// How long the asker spins for an answer before it sleeps: some tens of microseconds.
constexpr int kSpins = 2000;

// Carries out one request; ReadFolder times it.
TFolderAnswer ReadFolderFrom(const TFolderRequest& request, TRecordBuffer& scratch) {
  TFolderAnswer answer;
  answer.tag = request.tag;
  try {
    TUniqueFd fd(::openat(request.base->Get(), request.name.c_str(), kOpenFlags));
    const auto identity = fd ? IdentityOf(fd.Get()) : std::nullopt;
    if (!identity) {
      answer.error = errno;
      return answer;
    }
    answer.identity = *identity;
    scratch.Clear();
    answer.end = scratch.Append(fd.Get(), request.most);
    if (answer.end.error != 0) {
      // Of no use to anyone: the walk reads it again and tells what went wrong.
      answer.error = answer.end.error;
      return answer;
    }
    ResolveTypes(fd.Get(), scratch.Data(), scratch.Size());
    answer.records = scratch.Copy();
    answer.size = scratch.Size();
    // Kept while it may be needed: to read the rest of it, or the folders in it. Which of those
    // the walk will enter is the asker's to say.
    if (answer.end.more || HoldsFolder(answer.records.get(), answer.size)) {
      answer.fd = std::move(fd);
    }
  } catch (const std::bad_alloc&) {
    // A folder too big for the memory left: the walk reads it itself, or learns why not.
    answer = {};
    answer.tag = request.tag;
    answer.error = ENOMEM;
    scratch.Release();
  }
  return answer;
}

}  // namespace

TFolderAnswer ReadFolder(const TFolderRequest& request, TRecordBuffer& scratch) {
  const auto start = std::chrono::steady_clock::now();
  TFolderAnswer answer = ReadFolderFrom(request, scratch);
  answer.took = std::chrono::steady_clock::now() - start;
  return answer;
}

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
  // Takes the job whose request has `tag` out of the list; null if it is not there.
  std::unique_ptr<TJob> Remove(std::uint64_t tag) {
    TJob* before = nullptr;
    for (TJob* job = head_.get(); job != nullptr; before = job, job = job->next.get()) {
      if (job->request.tag != tag) continue;
      std::unique_ptr<TJob>& link = before == nullptr ? head_ : before->next;
      std::unique_ptr<TJob> removed = std::move(link);
      link = std::move(removed->next);
      if (tail_ == job) tail_ = before;
      return removed;
    }
    return nullptr;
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
  TJobList waiting;
  std::size_t waitingCount = 0;
  TJobList done;
  std::atomic<std::size_t> doneCount = 0;
  std::size_t idle = 0;     // workers waiting for a job
  std::size_t busy = 0;     // workers carrying one out
  std::size_t allowed = 0;  // busy at once at most
  std::size_t running = 0;  // workers that have not left
  // What the asker waits for, when it does: the answer about a tag, or this many answers.
  std::optional<std::uint64_t> awaited;
  bool awaitedDone = false;
  std::size_t enough = 0;
  std::vector<bool> hasLeft;
  bool stop = false;
  std::function<void()> afterRead;
};

TReadQueue::TReadQueue(std::size_t workers, std::function<void()> afterRead)
    : mostWorkers_(workers), shared_(std::make_shared<TShared>()) {
  shared_->afterRead = std::move(afterRead);
  shared_->allowed = workers;
}

TReadQueue::~TReadQueue() {
  std::unique_lock lock(shared_->mutex);
  shared_->stop = true;
  shared_->afterRead = nullptr;
  shared_->waiting.Clear();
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

bool TReadQueue::Submit(TFolderRequest request) {
  auto job = std::make_unique<TJob>();
  job->answer.tag = request.tag;
  job->request = std::move(request);
  const std::lock_guard lock(shared_->mutex);
  if (shared_->waitingCount >= shared_->idle && workers_.size() < mostWorkers_) {
    StartWorkerLocked();
  }
  if (workers_.empty() || shared_->allowed == 0) return false;
  shared_->waiting.PushBack(std::move(job));
  ++shared_->waitingCount;
  if (shared_->idle > 0 && shared_->busy < shared_->allowed) shared_->work.notify_one();
  ++outstanding_;
  return true;
}

std::optional<TFolderRequest> TReadQueue::Withdraw(std::uint64_t tag) {
  std::unique_ptr<TJob> job;
  {
    const std::lock_guard lock(shared_->mutex);
    job = shared_->waiting.Remove(tag);
    if (!job) return std::nullopt;
    --shared_->waitingCount;
  }
  --outstanding_;
  return std::move(job->request);
}

void TReadQueue::AllowWorkers(std::size_t workers) {
  const std::lock_guard lock(shared_->mutex);
  const bool more = workers > shared_->allowed;
  shared_->allowed = workers;
  if (workers > mostWorkers_) mostWorkers_ = workers;
  if (!more) return;
  shared_->work.notify_all();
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
  if (awaited && outstanding_ > 0 && spins_ > 0) {
    // A read of a folder in the caches takes microseconds: spinning that long costs less than
    // going to sleep and being woken. Reads that keep outlasting the spin (a disk, a share) make
    // it shorter, down to none; those it catches make it longer again.
    int spin = 0;
    while (spin < spins_ && !HasAnswers()) {
      __builtin_ia32_pause();
      ++spin;
    }
    spins_ = spin < spins_ ? std::min(kSpins, 2 * spins_) : spins_ / 2;
  } else if (awaited && outstanding_ > 0 && ++unspun_ % 64 == 0) {
    // Now and then, whether the reads are quick again.
    spins_ = 1;
  }
  {
    std::unique_lock lock(shared_->mutex);
    if ((awaited || enough > 0) && outstanding_ > 0) {
      shared_->awaited = awaited;
      shared_->awaitedDone = awaited && shared_->done.Holds(*awaited);
      shared_->enough = enough > 0 ? enough : std::numeric_limits<std::size_t>::max();
      const auto answered = [&] {
        return shared_->awaitedDone ||
               shared_->doneCount.load(std::memory_order_relaxed) >= shared_->enough;
      };
      shared_->answered.wait(lock, answered);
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
  // Batch threads never preempt the one they wake beside: the walk goes on with its lines.
  const sched_param batch{};
  ::sched_setscheduler(0, SCHED_BATCH, &batch);
  ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), kWorkerNice);
  TRecordBuffer scratch;
  std::unique_lock lock(shared.mutex);
  for (;;) {
    // Fewer may be allowed at once than there are workers: the others wait their turn.
    while (!shared.stop && (shared.waitingCount == 0 || shared.busy >= shared.allowed)) {
      ++shared.idle;
      shared.work.wait(lock);
      --shared.idle;
    }
    if (shared.stop) break;
    std::unique_ptr<TJob> job = shared.waiting.PopFront();
    --shared.waitingCount;
    ++shared.busy;
    lock.unlock();

    job->answer = ReadFolder(job->request, scratch);
    job->request = {};  // lets go of the folder it was asked about

    lock.lock();
    --shared.busy;
    if (shared.stop) break;
    const std::uint64_t tag = job->answer.tag;
    shared.done.PushBack(std::move(job));
    const std::size_t done = shared.doneCount.fetch_add(1, std::memory_order_relaxed) + 1;
    if (shared.awaited == tag) shared.awaitedDone = true;
    if (shared.enough > 0 && (shared.awaitedDone || done >= shared.enough)) {
      shared.answered.notify_one();
    }
    if (shared.afterRead) shared.afterRead();
  }
  shared.hasLeft[index] = true;
  --shared.running;
  shared.left.notify_all();
}

}  // namespace kestrova::posix
