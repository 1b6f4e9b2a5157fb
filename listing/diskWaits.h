// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
#pragma once

#include <sys/resource.h>

#include <bit>
#include <chrono>
#include <cstddef>
#include <cstdint>

namespace kestrova::posix {

// Tells the reads that waited for the disk (or a network) from the others, on the one thread that
// makes them. A folder in the caches is read in a few microseconds, one on the disk in a hundred or
// more; but a virtual machine's processor may be taken away for as long, so a slow read counts
// only if the thread also went to sleep, which a read that waits for the disk does and a stolen
// one does not.
class TDiskWaits {
 public:
  using TClock = std::chrono::steady_clock;

  TDiskWaits() : sleeps_(Sleeps()) {}

  // A read that began at `start` and brought `bytes`.
  bool Waited(TClock::time_point start, std::size_t bytes) {
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::nanoseconds>(TClock::now() - start).count();
    if (elapsed <= 40'000 + 4 * static_cast<long long>(bytes)) return false;
    const long sleeps = Sleeps();
    const bool slept = sleeps != sleeps_;
    sleeps_ = sleeps;
    return slept;
  }

  // The thread may have slept since the last read for reasons of its own (waiting for another
  // thread, or for the terminal): that is not the disk's doing.
  void Restart() { sleeps_ = Sleeps(); }

 private:
  static long Sleeps() {
    rusage usage{};
    ::getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_nvcsw;
  }

  long sleeps_;
};

// When reading ahead pays: from the first read that waited, until the reads of late have all been
// quick, when the folders are in the caches and reading ahead costs more than it saves. Once it has
// given way so, it starts again only when waits come back, not for one alone.
class TAheadRule {
 public:
  // A folder read, by the walk or ahead of it.
  void Note(bool waited) {
    reads_ = (reads_ << 1) | (waited ? 1u : 0u);
    ++count_;
  }

  // For a walk reading alone, after its last read.
  bool ShouldStart() const {
    return (reads_ & 1u) != 0 && (!gaveWay_ || std::popcount(reads_ & 0xFFu) >= kWaitsToStartAgain);
  }
  void Started() { count_ = 0; }

  // For a walk reading ahead.
  bool Idle() const {
    return count_ >= kRecentReads &&
           std::popcount(reads_ & ((1u << kRecentReads) - 1)) <= kStillWaiting;
  }
  void GaveWay() { gaveWay_ = true; }

 private:
  // Idle once this many reads in a row have had at most kStillWaiting waits.
  static constexpr std::size_t kRecentReads = 16;
  static constexpr int kStillWaiting = 2;
  // After giving way, reading ahead starts again when this many of the last eight reads waited:
  // one slow read alone may be the scheduler's doing on a busy machine.
  static constexpr int kWaitsToStartAgain = 3;

  std::uint32_t reads_ = 0;  // one bit per recent read: it waited
  std::size_t count_ = 0;    // reads since reading ahead started
  bool gaveWay_ = false;
};

}  // namespace kestrova::posix
