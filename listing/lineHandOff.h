// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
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
// its own.
//
// Every line is the reader's as soon as it is written, so that whatever the walk wrote before it
// went into the kernel can be shown however long the kernel keeps it there. That costs the writer
// one store a line: lines go into chunks that never move, and each chunk counts the lines it has
// published. Only taking a new chunk, or giving one back, takes a lock. Neither side waits for the
// other, but for the writer when the reader has fallen a long way behind.
class TLineHandOff final : public TOutputSink, public TStatusReceiver {
 public:
  struct TLimits {
    std::size_t chunkLines = 4096;
    std::size_t chunkBytes = 256 * 1024;  // a longer line gets a chunk of its own size
    // Chunks written and not yet replayed: past this the writer waits for the reader.
    std::size_t chunks = 256;
  };

  struct TReplayed {
    std::size_t lines = 0;  // replayed by this call
    bool more = false;      // lines are left for the next call
    bool finished = false;  // the writer finished, and everything it wrote has been replayed
    std::optional<std::string> error;  // what ended the writer, when it failed
  };

  TLineHandOff() : TLineHandOff(TLimits{}) {}
  explicit TLineHandOff(TLimits limits);
  ~TLineHandOff() override;
  TLineHandOff(const TLineHandOff&) = delete;
  TLineHandOff& operator=(const TLineHandOff&) = delete;

  // The writer's side, from one thread. Each call throws ERunStopped once the reader has stopped.
  void Clear() override;
  void SetBold(bool bold) override { bold_ = bold; }
  void SetColor(TColor color) override { color_ = color; }
  void AddLine(std::string_view text) override;
  void SetStatusText(std::string_view text) override;
  // The writer is done: normally, or with the message of what ended it.
  void Finish(std::optional<std::string> error);
  // Lines written since the last Clear, on the writer's thread.
  std::uint64_t LinesWritten() const { return lines_; }

  // The reader's side, from one thread. Replays what has been written into `sink` and `status`
  // until nothing is left or `budget` has passed. A sink that throws (a full pane) stops the
  // hand-off and the exception goes on to the caller.
  TReplayed Replay(TOutputSink& sink, TStatusReceiver& status,
                   std::chrono::steady_clock::duration budget);
  // Nothing more is replayed, and the writer's next line throws ERunStopped, even when it is
  // waiting for room.
  void Stop();
  bool Stopped() const { return stopped_.load(std::memory_order_relaxed); }

 private:
  enum class TKind : std::uint8_t { kLine, kClear, kStatus };
  struct TRecord {
    std::uint32_t end;  // where its text ends in the chunk's text
    TColor color;
    TKind kind;
    bool bold;
  };
  struct TChunk;

  void Write(TKind kind, std::string_view text);
  void NextChunk(std::size_t bytes);
  void Recycle(std::unique_ptr<TChunk> chunk);

  // The two sides each keep what they change for every line on cache lines of their own.
  static constexpr std::size_t kCacheLine = 64;

  const TLimits limits_;
  std::atomic<bool> stopped_ = false;

  // The writer's own.
  alignas(kCacheLine) TChunk* writing_ = nullptr;  // the newest chunk, also the last of chunks_
  std::uint32_t written_ = 0;                      // its records
  std::uint64_t lines_ = 0;
  TColor color_;
  bool bold_ = false;

  // The reader's own: how far into the oldest chunk it has replayed.
  alignas(kCacheLine) std::uint32_t replayed_ = 0;

  alignas(kCacheLine) std::mutex mutex_;
  std::condition_variable room_;  // the writer waits here while the reader is far behind
  std::deque<std::unique_ptr<TChunk>> chunks_;  // oldest first; the reader replays the first
  std::vector<std::unique_ptr<TChunk>> spare_;  // replayed, kept for the writer to reuse
  bool finished_ = false;
  std::optional<std::string> error_;
};

}  // namespace kestrova
