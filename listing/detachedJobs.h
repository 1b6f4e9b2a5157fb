// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>
#include <utility>
#include <vector>

namespace kestrova {

// Runs jobs that may wait on a file system, each on a thread of its own, so that the thread that
// asks never waits for one: a slow or hung mount holds up only its own job.
//
// Each job runs on a detached thread that shares nothing with the asker but a small state that it
// co-owns. Destroying the runner asks every job to stop and waits for them at most `stopWait`; a
// job still stuck in the kernel after that is left to end by itself, or with the process, and
// touches nothing of the asker when it does: its result is dropped and `ready` is never called
// again once the destructor has begun.
template <typename TResult>
class TDetachedJobs {
 public:
  using TTicket = std::uint64_t;
  // Runs on the job's thread: it must touch nothing but what it owns, and should return soon after
  // `stop` is requested.
  using TJob = std::function<TResult(std::stop_token stop)>;

  // `ready` is called on a job's thread each time a job has finished, under the runner's lock: it
  // should only pass the news on (post an event, say) and must not call the runner.
  explicit TDetachedJobs(std::function<void()> ready,
                         std::chrono::milliseconds stopWait = std::chrono::milliseconds(0))
      : shared_(std::make_shared<TShared>()), stopWait_(stopWait) {
    shared_->ready = std::move(ready);
  }
  ~TDetachedJobs() {
    std::unique_lock lock(shared_->mutex);
    shared_->ready = nullptr;
    shared_->stop.request_stop();
    // A job blocked on a hung mount cannot be interrupted; waiting for it without a bound would
    // hang whatever comes next on it.
    shared_->idle.wait_for(lock, stopWait_, [&] { return shared_->running == 0; });
  }
  TDetachedJobs(const TDetachedJobs&) = delete;
  TDetachedJobs& operator=(const TDetachedJobs&) = delete;

  // Starts `job` on a thread of its own. Throws std::system_error when no thread can be had.
  TTicket Start(TJob job) {
    const TTicket ticket = nextTicket_++;
    {
      const std::lock_guard lock(shared_->mutex);
      ++shared_->running;
    }
    try {
      std::thread([shared = shared_, ticket, job = std::move(job)] {
        TResult result{};
        try {
          result = job(shared->stop.get_token());
        } catch (...) {
          // A job that fails (out of memory, say) gives the empty result.
          result = TResult{};
        }
        const std::lock_guard lock(shared->mutex);
        --shared->running;
        if (!shared->stop.stop_requested()) {
          shared->finished.emplace_back(ticket, std::move(result));
          if (shared->ready) shared->ready();
        }
        shared->idle.notify_all();
      }).detach();
    } catch (...) {
      const std::lock_guard lock(shared_->mutex);
      --shared_->running;
      throw;
    }
    return ticket;
  }

  // The jobs that have finished since the last call, in the order they finished, each with what it
  // returned.
  std::vector<std::pair<TTicket, TResult>> TakeFinished() {
    const std::lock_guard lock(shared_->mutex);
    return std::exchange(shared_->finished, {});
  }

 private:
  struct TShared {
    std::mutex mutex;
    std::condition_variable idle;  // signalled whenever a job ends
    std::function<void()> ready;   // emptied when the runner goes
    std::vector<std::pair<TTicket, TResult>> finished;
    std::size_t running = 0;
    std::stop_source stop;
  };

  std::shared_ptr<TShared> shared_;
  const std::chrono::milliseconds stopWait_;
  TTicket nextTicket_ = 1;
};

}  // namespace kestrova
