// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>  // EXPERIMENT

namespace kestrova::posix {

// How many folders the read-ahead keeps in reading at once, none included: as many as pays. It
// goes by the walk's pace, the folders it gets through in a round, and by whether it had to sleep
// for the file system in the round, waiting for a folder or reading one itself:
// - when it hardly ever did, reads are answered at once (a warm cache), and fewer workers keep
//   ahead: the depth falls by a quarter, down to one;
// - otherwise, and at one, it tries, round by round, twice as many or half as many in turn (the
//   walk alone at none), and keeps the new depth, going on the same way, while the walk gets
//   through its folders faster by a good margin; if not, it goes back and stays a while before it
//   tries again.
// So a share or a cold disk gets as many reads at once as it serves. No time of the machine's is
// taken as a rule: only the walk's pace at one depth against its pace at another, measured the same
// way in the same run.
class TAheadDepth {
 public:
  using TClock = std::chrono::steady_clock;

  TAheadDepth(std::size_t first, std::size_t most, TClock::time_point now, long sleeps)
      : most_(most), depth_(std::min(first, most_)), roundStart_(now), roundSleeps_(sleeps) {}

  std::size_t Depth() const { return depth_; }

  // A folder has been read, by a worker or by the walk. `now` and `sleeps`, the times the walk's
  // thread has gone to sleep so far, are asked for only once a round has its folders.
  template <typename TNow, typename TSleeps>
  void Read(TNow&& now, TSleeps&& sleeps) {
    if (++taken_ < RoundLength()) return;
    const TClock::time_point at = now();
    if (at - roundStart_ < kLeastRound) return;
    Look(at, sleeps());
  }

 private:
  // A step must bring the walk at least this much faster to be kept: a step up a little, as one
  // that does not pay is soon taken back when the walk no longer waits; a step down more, as it
  // makes the walk wait more where it does not pay.
  static constexpr double kUpPays = 1.1;
  static constexpr double kDownPays = 1.3;
  // The walk is waiting on the storage when it sleeps for at least one folder in this many.
  static constexpr long kSleepsOfNote = 16;
  // Rounds to stay at a depth that a step from did not pay.
  static constexpr int kHold = 8;
  // A round is long enough for the walk's pace over it to be told apart from the scheduler's noise:
  // enough folders, and some milliseconds at least.
  static constexpr auto kLeastRound = std::chrono::milliseconds(20);

  std::size_t RoundLength() const { return std::max<std::size_t>(32, 8 * depth_); }

  std::size_t Stepped(int direction) const {
    return direction > 0 ? std::min(most_, std::max<std::size_t>(1, 2 * depth_)) : depth_ / 2;
  }

  void Look(TClock::time_point now, long sleeps) {
    const double seconds = std::chrono::duration<double>(now - roundStart_).count();
    const double pace = seconds > 0 ? static_cast<double>(taken_) / seconds : 0;
    const bool waited = (sleeps - roundSleeps_) * kSleepsOfNote >= static_cast<long>(taken_);
    if (std::getenv("KESTROVA_PACE"))
      std::fprintf(stderr, "depth %zu taken %zu sleeps %ld pace %.0f stepping %d hold %d\n", depth_,
                   taken_, sleeps - roundSleeps_, pace, stepping_, hold_);  // EXPERIMENT
    taken_ = 0;
    roundStart_ = now;
    roundSleeps_ = sleeps;
    if (stepping_ != 0) {
      if (pace >= pace_ * (stepping_ > 0 ? kUpPays : kDownPays)) {
        // The step paid: keep it, and go on the same way.
        from_ = depth_;
        pace_ = pace;
        const std::size_t next = Stepped(stepping_);
        if (next != depth_) {
          depth_ = next;
        } else {
          stepping_ = 0;
        }
      } else {
        depth_ = from_;
        stepping_ = 0;
        hold_ = kHold;
      }
      return;
    }
    if (!waited && depth_ > 1) {
      depth_ -= std::max<std::size_t>(1, depth_ / 4);
      return;
    }
    if (hold_ > 0) {
      --hold_;
      return;
    }
    // Tries the other way from the last time, or the one there is.
    for (int tries = 0; tries < 2 && stepping_ == 0; ++tries) {
      const int direction = nextStep_;
      nextStep_ = -nextStep_;
      const std::size_t next = Stepped(direction);
      if (next == depth_) continue;
      from_ = depth_;
      pace_ = pace;
      depth_ = next;
      stepping_ = direction;
    }
  }

  const std::size_t most_;
  std::size_t depth_;
  TClock::time_point roundStart_;
  long roundSleeps_;
  std::size_t taken_ = 0;
  int stepping_ = 0;  // +1 up or -1 down, while a step is being tried
  int nextStep_ = 1;
  std::size_t from_ = 0;  // the depth a step was tried from
  double pace_ = 0;       // the walk's pace at that depth, or at the step last kept
  int hold_ = 0;
};

}  // namespace kestrova::posix
