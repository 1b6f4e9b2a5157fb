// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <optional>
#include <utility>

namespace kestrova::posix {

// How many folders the read-ahead keeps in reading at once. It goes by what the walk sees, round
// after round of folders read: whether the walk had to sleep for the file system in the round,
// waiting for a folder or reading one itself, and how long the reads ahead took:
// - when the walk waited for a good part of its folders, reading was behind it, and twice as many
//   are read at once, up to the most; a step up after which each read took so much longer that as
//   many reads at once could not have made the folders come faster by a margin (a storage that
//   serves no more at once, where more only queue up before the folders the walk needs) is taken
//   back, and tried again only after a while;
// - when it hardly ever waited, the read-ahead keeps ahead with fewer: a quarter fewer, down to one
//   worker beside the walk, which is what pays where folders are read at once (a warm cache).
// No time of the machine's is taken as a rule: only whether the walk slept, and how long reads took
// at one depth against how long they took at another, measured the same way in the same run.
class TAheadDepth {
 public:
  using TClock = std::chrono::steady_clock;

  TAheadDepth(std::size_t first, std::size_t most, TClock::time_point now, long sleeps)
      : most_(std::max<std::size_t>(most, 1)),
        depth_(std::clamp<std::size_t>(first, 1, most_)),
        roundStart_(now),
        roundSleeps_(sleeps) {}

  std::size_t Depth() const { return depth_; }

  // A folder has been read, by a worker in `took` if it was read ahead, or by the walk. `now` and
  // `sleeps`, the times the walk's thread has gone to sleep so far, are asked for only once a round
  // has its folders.
  template <typename TNow, typename TSleeps>
  void Read(std::optional<std::chrono::nanoseconds> took, TNow&& now, TSleeps&& sleeps) {
    if (took) {
      ++timed_;
      took_ += *took;
    }
    if (++read_ < RoundLength()) return;
    const TClock::time_point at = now();
    if (at - roundStart_ < kLeastRound) return;
    Look(at, sleeps());
  }

 private:
  // A step up is kept when as many more reads at once, each taking what they took, bring folders
  // at least this much faster.
  static constexpr double kPays = 1.1;
  // The walk waits on the file system when it slept for at least one folder in this many.
  static constexpr long kSleepsOfNote = 16;
  // Rounds to stay below a depth that was taken back.
  static constexpr int kHold = 8;
  // A round is long enough for what it measures to be told apart from the scheduler's noise:
  // enough folders, and some milliseconds at least.
  static constexpr auto kLeastRound = std::chrono::milliseconds(20);

  std::size_t RoundLength() const { return std::max<std::size_t>(16, 4 * depth_); }

  void Look(TClock::time_point now, long sleeps) {
    const bool waited = (sleeps - roundSleeps_) * kSleepsOfNote >= static_cast<long>(read_);
    // Folders a second that the depth can bring, each read taking what reads took this round.
    const double mean =
        timed_ > 0 ? std::chrono::duration<double>(took_).count() / static_cast<double>(timed_) : 0;
    const double serves = mean > 0 ? static_cast<double>(depth_) / mean : 0;
    read_ = timed_ = 0;
    took_ = {};
    roundStart_ = now;
    roundSleeps_ = sleeps;
    const bool steppedUp = std::exchange(steppedUp_, false);
    if (!waited) {
      depth_ = std::max<std::size_t>(1, depth_ - std::max<std::size_t>(1, depth_ / 4));
      return;
    }
    if (steppedUp && serves > 0 && serves < served_ * kPays) {
      depth_ = from_;
      hold_ = kHold;
      return;
    }
    if (hold_ > 0) {
      --hold_;
      return;
    }
    if (depth_ >= most_) return;
    from_ = depth_;
    served_ = serves;
    depth_ = std::min(most_, 2 * depth_);
    steppedUp_ = true;
  }

  const std::size_t most_;
  std::size_t depth_;
  TClock::time_point roundStart_;
  long roundSleeps_;
  std::size_t read_ = 0;
  std::size_t timed_ = 0;  // reads ahead in the round
  std::chrono::nanoseconds took_{};
  bool steppedUp_ = false;
  std::size_t from_ = 0;  // the depth the last step up was from
  double served_ = 0;     // what it could serve
  int hold_ = 0;
};

}  // namespace kestrova::posix
