// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace kestrova {

// Writes out what the listing has written so far once the walk has waited for the file system for
// about a tenth of a second, so that a slow or hung mount holds back none of the lines before it,
// whatever the output is. The walk tells it where its waits begin and end, on its own thread; it
// owns the listing's output except while it waits, and only then is `flush` called, on a thread of
// the flusher's own.
class TWaitFlusher {
 public:
  // `flush` writes out what has been written; what it throws goes to `failed`, which should end the
  // program, as the walk may never come back.
  TWaitFlusher(std::function<void()> flush, std::function<void(std::exception_ptr)> failed);
  ~TWaitFlusher();
  TWaitFlusher(const TWaitFlusher&) = delete;
  TWaitFlusher& operator=(const TWaitFlusher&) = delete;

  // Made on the walk's thread, which owns the output from then on.
  void WalkWaits();
  void WalkGoesOn();

 private:
  void Watch();

  std::function<void()> flush_;
  std::function<void(std::exception_ptr)> failed_;
  std::mutex output_;  // held by the walk but while it waits
  // Odd while the walk waits; one more at every wait's beginning and end.
  std::atomic<std::uint64_t> turn_ = 0;
  std::mutex stopMutex_;
  std::condition_variable stopped_;
  bool stop_ = false;
  std::thread watcher_;
};

}  // namespace kestrova
