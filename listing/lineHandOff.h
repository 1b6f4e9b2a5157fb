// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "outputDirTree.h"
#include "outputSink.h"

namespace kestrova {

// Raised on the writing thread by a hand-off that has been stopped: the run unwinds, closing every
// folder it opened, and writes nothing more.
class ERunStopped : public std::runtime_error {
 public:
  ERunStopped() : std::runtime_error("the run was stopped") {}
};

// Carries what the Output command writes on one thread (the walk's) to another (the window's),
// which replays it, in order and with the same attributes, into a sink and a status receiver of
// its own. The writer fills a batch and publishes it when it is large, when it has been open a
// while, and whenever the walk may have to wait (Publish), so that the reader always has every
// line written before the walk went into the kernel. Neither side waits for the other, but for the
// writer when the reader has fallen a long way behind.
class TLineHandOff final : public TOutputSink, public TStatusReceiver {
 public:
  struct TLimits {
    std::size_t batchLines = 4096;
    std::size_t batchBytes = 256 * 1024;
    std::chrono::milliseconds batchAge{20};
    // Published and not yet replayed: past this the writer waits for the reader.
    std::size_t queuedBytes = 64 * 1024 * 1024;
  };

  struct TReplayed {
    std::size_t lines = 0;  // replayed by this call
    bool more = false;      // published lines are left for the next call
    bool finished = false;  // the writer finished, and everything it wrote has been replayed
    std::optional<std::string> error;  // what ended the writer, when it failed
  };

  TLineHandOff() : TLineHandOff(TLimits{}) {}
  explicit TLineHandOff(TLimits limits);
  TLineHandOff(const TLineHandOff&) = delete;
  TLineHandOff& operator=(const TLineHandOff&) = delete;

  // The writer's side, from one thread. Each call throws ERunStopped once the reader has stopped.
  void Clear() override;
  void SetBold(bool bold) override { bold_ = bold; }
  void SetColor(TColor color) override { color_ = color; }
  void AddLine(std::string_view text) override;
  void SetStatusText(std::string_view text) override;
  // Hands over what has been written so far. Never throws: a stop shows at the next line.
  void Publish();
  // The writer is done: normally, or with the message of what ended it.
  void Finish(std::optional<std::string> error);

  // The reader's side, from one thread. Replays published batches into `sink` and `status` until
  // none is left or `budget` has passed. A sink that throws (a full pane) stops the hand-off and
  // the exception goes on to the caller.
  TReplayed Replay(TOutputSink& sink, TStatusReceiver& status,
                   std::chrono::steady_clock::duration budget);
  // Nothing more is replayed; whatever was published is dropped, and the writer's next line
  // throws ERunStopped, even when it is waiting for room.
  void Stop();
  bool Stopped() const { return stopped_.load(std::memory_order_relaxed); }

 private:
  struct TLine {
    std::uint32_t end;  // where the line's text ends in the batch's text
    TColor color;
    bool bold;
  };
  // A status text or a clear, in its place among the lines.
  struct TNote {
    std::size_t beforeLine;
    bool clear;
    std::string status;
  };
  struct TBatch {
    std::string text;
    std::vector<TLine> lines;
    std::vector<TNote> notes;
    bool Empty() const { return lines.empty() && notes.empty(); }
  };

  void ThrowIfStopped() const;
  void PublishIfDue();
  void Recycle(TBatch batch);

  const TLimits limits_;

  // The writer's own.
  TBatch writing_;
  TColor color_;
  bool bold_ = false;
  std::chrono::steady_clock::time_point opened_;  // when writing_ got its first line
  std::size_t sinceClock_ = 0;

  // The reader's own: a batch it has begun to replay, and how far.
  std::optional<TBatch> replaying_;
  std::size_t replayedLines_ = 0;
  std::size_t replayedNotes_ = 0;

  std::atomic<bool> stopped_ = false;
  mutable std::mutex mutex_;
  std::condition_variable room_;  // the writer waits here while the reader is far behind
  std::deque<TBatch> queue_;
  std::vector<TBatch> spare_;  // replayed batches, their buffers kept for the writer to reuse
  std::size_t queuedBytes_ = 0;
  bool finished_ = false;
  std::optional<std::string> error_;
};

}  // namespace kestrova
