// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
#include "lineHandOff.h"

namespace kestrova {
namespace {

// How often, in lines, the writer looks at the clock to see whether its batch is due.
constexpr std::size_t kClockEvery = 64;
// Replayed batches kept for their buffers: enough for the writer never to allocate once going.
constexpr std::size_t kSpareBatches = 4;

}  // namespace

TLineHandOff::TLineHandOff(TLimits limits) : limits_(limits) {}

void TLineHandOff::ThrowIfStopped() const {
  if (stopped_.load(std::memory_order_relaxed)) throw ERunStopped();
}

void TLineHandOff::Clear() {
  ThrowIfStopped();
  writing_.notes.push_back({writing_.lines.size(), true, {}});
}

void TLineHandOff::SetStatusText(std::string_view text) {
  ThrowIfStopped();
  writing_.notes.push_back({writing_.lines.size(), false, std::string(text)});
}

void TLineHandOff::AddLine(std::string_view text) {
  ThrowIfStopped();
  if (writing_.lines.empty()) {
    opened_ = std::chrono::steady_clock::now();
    sinceClock_ = 0;
  }
  writing_.text.append(text);
  writing_.lines.push_back({static_cast<std::uint32_t>(writing_.text.size()), color_, bold_});
  PublishIfDue();
}

void TLineHandOff::PublishIfDue() {
  if (writing_.lines.size() >= limits_.batchLines || writing_.text.size() >= limits_.batchBytes) {
    Publish();
  } else if (++sinceClock_ == kClockEvery) {
    sinceClock_ = 0;
    if (std::chrono::steady_clock::now() - opened_ >= limits_.batchAge) Publish();
  }
}

void TLineHandOff::Publish() {
  if (writing_.Empty()) return;
  const std::size_t bytes = writing_.text.size() + writing_.lines.size() * sizeof(TLine);
  std::unique_lock lock(mutex_);
  room_.wait(lock, [&] {
    return stopped_.load(std::memory_order_relaxed) || queuedBytes_ < limits_.queuedBytes;
  });
  if (stopped_.load(std::memory_order_relaxed)) {
    writing_.text.clear();
    writing_.lines.clear();
    writing_.notes.clear();
    return;
  }
  queuedBytes_ += bytes;
  queue_.push_back(std::move(writing_));
  if (spare_.empty()) {
    writing_ = TBatch();
  } else {
    writing_ = std::move(spare_.back());
    spare_.pop_back();
  }
}

void TLineHandOff::Finish(std::optional<std::string> error) {
  Publish();
  const std::lock_guard lock(mutex_);
  finished_ = true;
  error_ = std::move(error);
}

void TLineHandOff::Recycle(TBatch batch) {
  batch.text.clear();
  batch.lines.clear();
  batch.notes.clear();
  const std::lock_guard lock(mutex_);
  if (spare_.size() < kSpareBatches) spare_.push_back(std::move(batch));
}

TLineHandOff::TReplayed TLineHandOff::Replay(TOutputSink& sink, TStatusReceiver& status,
                                             std::chrono::steady_clock::duration budget) {
  const auto deadline = std::chrono::steady_clock::now() + budget;
  TReplayed replayed;
  for (;;) {
    if (!replaying_) {
      const std::lock_guard lock(mutex_);
      if (stopped_.load(std::memory_order_relaxed)) return replayed;
      if (queue_.empty()) {
        replayed.finished = finished_;
        if (finished_) replayed.error = error_;
        return replayed;
      }
      if (std::chrono::steady_clock::now() >= deadline) {
        replayed.more = true;
        return replayed;
      }
      replaying_ = std::move(queue_.front());
      queue_.pop_front();
      queuedBytes_ -= replaying_->text.size() + replaying_->lines.size() * sizeof(TLine);
      replayedLines_ = 0;
      replayedNotes_ = 0;
      room_.notify_one();
    }
    const TBatch& batch = *replaying_;
    try {
      for (;;) {
        for (; replayedNotes_ < batch.notes.size() &&
               batch.notes[replayedNotes_].beforeLine == replayedLines_;
             ++replayedNotes_) {
          const TNote& note = batch.notes[replayedNotes_];
          if (note.clear) {
            sink.Clear();
          } else {
            status.SetStatusText(note.status);
          }
        }
        if (replayedLines_ == batch.lines.size()) break;
        const TLine& line = batch.lines[replayedLines_];
        const std::size_t begin = replayedLines_ == 0 ? 0 : batch.lines[replayedLines_ - 1].end;
        sink.SetBold(line.bold);
        sink.SetColor(line.color);
        sink.AddLine(std::string_view(batch.text).substr(begin, line.end - begin));
        ++replayedLines_;
        if ((++replayed.lines % kClockEvery) == 0 && std::chrono::steady_clock::now() >= deadline) {
          replayed.more = true;
          return replayed;
        }
      }
    } catch (...) {
      Stop();
      throw;
    }
    Recycle(std::move(*replaying_));
    replaying_.reset();
  }
}

void TLineHandOff::Stop() {
  replaying_.reset();
  const std::lock_guard lock(mutex_);
  stopped_.store(true, std::memory_order_relaxed);
  queue_.clear();
  queuedBytes_ = 0;
  room_.notify_all();
}

}  // namespace kestrova
