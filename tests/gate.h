// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace kestrova::testing {

// A gate that a job waits at until the test opens it, ignoring every request to stop, as a read
// stuck in the kernel on a hung mount does. Opening it can also stand for any event a test waits
// for.
class TGate {
 public:
  // Until the gate is open, however long.
  void Wait() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return open_; });
    passed_ = true;
    changed_.notify_all();
  }
  void Open() {
    const std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  // Until the gate is open, or a generous while.
  bool WaitOpen() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kPatience, [&] { return open_; });
  }
  // Until a job has gone through, or a generous while.
  bool WaitPassed() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kPatience, [&] { return passed_; });
  }

 private:
  static constexpr std::chrono::seconds kPatience{30};

  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
  bool passed_ = false;
};

}  // namespace kestrova::testing
