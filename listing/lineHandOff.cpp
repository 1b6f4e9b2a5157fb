// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
#include "lineHandOff.h"

#include <algorithm>
#include <cstring>

namespace kestrova {
namespace {

// How often, in lines, the reader looks at the clock.
constexpr std::size_t kClockEvery = 64;
// Replayed chunks kept for their buffers: enough for the writer hardly ever to allocate.
constexpr std::size_t kSpareChunks = 8;

}  // namespace

// Written by the writer alone; the reader reads the first `published` records and their text,
// which the release store of `published` makes visible to it. A sealed chunk gets nothing more.
struct TLineHandOff::TChunk {
  TChunk(std::size_t lines, std::size_t bytes)
      : records(std::make_unique_for_overwrite<TRecord[]>(lines)),
        text(std::make_unique_for_overwrite<char[]>(bytes)),
        lineCapacity(lines),
        byteCapacity(bytes) {}

  const std::unique_ptr<TRecord[]> records;
  const std::unique_ptr<char[]> text;
  const std::size_t lineCapacity;
  const std::size_t byteCapacity;
  // Written for every line: on a cache line of its own, so that reading the fields above does
  // not pull it away from the writer.
  alignas(kCacheLine) std::atomic<std::uint32_t> published = 0;
  std::atomic<bool> sealed = false;
};

TLineHandOff::TLineHandOff(TLimits limits) : limits_(limits) {}

TLineHandOff::~TLineHandOff() = default;

void TLineHandOff::Clear() {
  Write(TKind::kClear, {});
  lines_ = 0;
}

void TLineHandOff::SetStatusText(std::string_view text) { Write(TKind::kStatus, text); }

void TLineHandOff::AddLine(std::string_view text) {
  Write(TKind::kLine, text);
  ++lines_;
}

void TLineHandOff::Write(TKind kind, std::string_view text) {
  if (stopped_.load(std::memory_order_relaxed)) throw ERunStopped();
  const std::size_t start = written_ == 0 ? 0 : writing_->records[written_ - 1].end;
  if (writing_ == nullptr || written_ == writing_->lineCapacity ||
      writing_->byteCapacity - start < text.size()) {
    NextChunk(text.size());
  }
  const std::size_t begin = written_ == 0 ? 0 : writing_->records[written_ - 1].end;
  if (!text.empty()) std::memcpy(writing_->text.get() + begin, text.data(), text.size());
  writing_->records[written_] = {static_cast<std::uint32_t>(begin + text.size()), color_, kind,
                                 bold_};
  writing_->published.store(++written_, std::memory_order_release);
}

void TLineHandOff::NextChunk(std::size_t bytes) {
  if (writing_ != nullptr) writing_->sealed.store(true, std::memory_order_release);
  std::unique_lock lock(mutex_);
  room_.wait(lock, [&] {
    return stopped_.load(std::memory_order_relaxed) || chunks_.size() < limits_.chunks;
  });
  if (stopped_.load(std::memory_order_relaxed)) throw ERunStopped();
  std::unique_ptr<TChunk> chunk;
  if (!spare_.empty() && spare_.back()->byteCapacity >= bytes) {
    chunk = std::move(spare_.back());
    spare_.pop_back();
  } else {
    chunk = std::make_unique<TChunk>(std::max<std::size_t>(limits_.chunkLines, 1),
                                     std::max(limits_.chunkBytes, bytes));
  }
  writing_ = chunk.get();
  written_ = 0;
  chunks_.push_back(std::move(chunk));
}

void TLineHandOff::Finish(std::optional<std::string> error) {
  const std::lock_guard lock(mutex_);
  finished_ = true;
  error_ = std::move(error);
}

void TLineHandOff::Recycle(std::unique_ptr<TChunk> chunk) {
  chunk->published.store(0, std::memory_order_relaxed);
  chunk->sealed.store(false, std::memory_order_relaxed);
  // Only chunks of the usual size are worth keeping: a long line's is let go.
  if (spare_.size() < kSpareChunks && chunk->byteCapacity == limits_.chunkBytes) {
    spare_.push_back(std::move(chunk));
  }
}

TLineHandOff::TReplayed TLineHandOff::Replay(TOutputSink& sink, TStatusReceiver& status,
                                             std::chrono::steady_clock::duration budget) {
  const auto deadline = std::chrono::steady_clock::now() + budget;
  TReplayed result;
  for (;;) {
    if (stopped_.load(std::memory_order_relaxed)) return result;
    TChunk* chunk = nullptr;
    bool finished = false;
    {
      const std::lock_guard lock(mutex_);
      if (!chunks_.empty()) chunk = chunks_.front().get();
      finished = finished_;
    }
    if (chunk == nullptr) {
      result.finished = finished;
      if (finished) result.error = error_;
      return result;
    }
    // Sealed first: a sealed chunk's count is final when read after it.
    const bool sealed = chunk->sealed.load(std::memory_order_acquire);
    const std::uint32_t published = chunk->published.load(std::memory_order_acquire);
    const TRecord* const records = chunk->records.get();
    const char* const chunkText = chunk->text.get();
    try {
      for (; replayed_ < published; ++replayed_) {
        const TRecord& record = records[replayed_];
        const std::size_t begin = replayed_ == 0 ? 0 : records[replayed_ - 1].end;
        const std::string_view text(chunkText + begin, record.end - begin);
        switch (record.kind) {
          case TKind::kLine:
            sink.SetBold(record.bold);
            sink.SetColor(record.color);
            sink.AddLine(text);
            break;
          case TKind::kClear:
            sink.Clear();
            break;
          case TKind::kStatus:
            status.SetStatusText(text);
            break;
        }
        if ((++result.lines % kClockEvery) == 0 && std::chrono::steady_clock::now() >= deadline) {
          ++replayed_;
          result.more = true;
          return result;
        }
      }
    } catch (...) {
      Stop();
      throw;
    }
    if (!sealed) {
      // The writer may have moved on to a new chunk meanwhile.
      if (chunk->sealed.load(std::memory_order_acquire)) continue;
      // Caught up with it. Once it has finished, what it published is all there is.
      if (!finished || chunk->published.load(std::memory_order_acquire) != replayed_) {
        return result;
      }
      result.finished = true;
      const std::lock_guard lock(mutex_);
      result.error = error_;
      return result;
    }
    const std::lock_guard lock(mutex_);
    Recycle(std::move(chunks_.front()));
    chunks_.pop_front();
    replayed_ = 0;
    room_.notify_one();
  }
}

void TLineHandOff::Stop() {
  const std::lock_guard lock(mutex_);
  stopped_.store(true, std::memory_order_relaxed);
  room_.notify_all();
  // Every chunk but the newest is sealed, and the writer never goes back to one: they can go now,
  // rather than with a writer that may be stuck for good.
  if (chunks_.size() > 1) chunks_.erase(chunks_.begin(), chunks_.end() - 1);
  spare_.clear();
}

}  // namespace kestrova
