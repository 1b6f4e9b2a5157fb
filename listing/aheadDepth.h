// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <utility>

namespace kestrova::posix {

// How many folders the read-ahead keeps in reading at once. It goes by what the walk sees: whether
// it had to sleep for the file system in a round of folders read, waiting for a folder or reading
// one itself, and its pace, the folders read a second:
// - when the walk waited for a good part of its folders, reading was behind it, and twice as many
//   are read at once, up to the most, unless the last step up made the pace clearly worse (a
//   storage that serves fewer at once the more it is given), which is then taken back for a while;
// - when it hardly ever waited, the read-ahead keeps ahead with fewer: a quarter fewer, down to one
//   worker beside the walk, which is what pays where folders are read at once (a warm cache).
// So a disk or a share is given as many reads at once as keep the walk fed, and a warm cache one.
// No time of the machine's is taken as a rule: only whether the walk slept, and its pace at one
// depth against its pace at another, measured the same way in the same run.
class TAheadDepth {
 public:
  using TClock = std::chrono::steady_clock;

  TAheadDepth(std::size_t first, std::size_t most, TClock::time_point now, long sleeps)
      : most_(std::max<std::size_t>(most, 1)),
        depth_(std::clamp<std::size_t>(first, 1, most_)),
        roundStart_(now),
        roundSleeps_(sleeps) {}

  std::size_t Depth() const { return depth_; }

  // A folder has been read, by a worker or by the walk. `now` and `sleeps`, the times the walk's
  // thread has gone to sleep so far, are asked for only once a round has its folders.
  template <typename TNow, typename TSleeps>
  void Read(TNow&& now, TSleeps&& sleeps) {
    if (++read_ < RoundLength()) return;
    const TClock::time_point at = now();
    if (at - roundStart_ < kLeastRound) return;
    Look(at, sleeps());
  }

 private:
  // The walk waits on the file system when it slept for at least one folder in this many.
  static constexpr long kSleepsOfNote = 16;
  // A step up that leaves the pace below this share of what it was is taken back.
  static constexpr double kWorse = 0.8;
  // Rounds to stay below a depth that was taken back.
  static constexpr int kHold = 8;
  // A round is long enough for the walk's pace over it to be told apart from the scheduler's noise:
  // enough folders, and some milliseconds at least.
  static constexpr auto kLeastRound = std::chrono::milliseconds(20);

  std::size_t RoundLength() const { return std::max<std::size_t>(16, 4 * depth_); }

  void Look(TClock::time_point now, long sleeps) {
    const double seconds = std::chrono::duration<double>(now - roundStart_).count();
    const double pace = seconds > 0 ? static_cast<double>(read_) / seconds : 0;
    const bool waited = (sleeps - roundSleeps_) * kSleepsOfNote >= static_cast<long>(read_);
    read_ = 0;
    roundStart_ = now;
    roundSleeps_ = sleeps;
    const bool steppedUp = std::exchange(steppedUp_, false);
    if (!waited) {
      depth_ = std::max<std::size_t>(1, depth_ - std::max<std::size_t>(1, depth_ / 4));
      return;
    }
    if (steppedUp && pace < pace_ * kWorse) {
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
    pace_ = pace;
    depth_ = std::min(most_, 2 * depth_);
    steppedUp_ = true;
  }

  const std::size_t most_;
  std::size_t depth_;
  TClock::time_point roundStart_;
  long roundSleeps_;
  std::size_t read_ = 0;
  bool steppedUp_ = false;
  std::size_t from_ = 0;  // the depth the last step up was from
  double pace_ = 0;       // the pace at that depth
  int hold_ = 0;
};

}  // namespace kestrova::posix
