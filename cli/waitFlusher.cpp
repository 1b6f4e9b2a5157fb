// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
#include "waitFlusher.h"

#include <chrono>
#include <exception>
#include <system_error>

namespace kestrova {
namespace {

// How often the watcher looks, and how many looks in a row must see the same wait: it has lasted a
// tenth of a second at least, and at most half as long again.
constexpr auto kLook = std::chrono::milliseconds(50);
constexpr int kLooks = 2;

}  // namespace

TWaitFlusher::TWaitFlusher(std::function<void()> flush,
                           std::function<void(std::exception_ptr)> failed)
    : flush_(std::move(flush)), failed_(std::move(failed)) {
  output_.lock();
  try {
    watcher_ = std::thread([this] { Watch(); });
  } catch (const std::system_error&) {
    // No thread to be had (the process's limit on them, or on memory): the output goes in blocks.
  }
}

TWaitFlusher::~TWaitFlusher() {
  {
    const std::lock_guard lock(stopMutex_);
    stop_ = true;
  }
  stopped_.notify_one();
  if (watcher_.joinable()) watcher_.join();
  output_.unlock();
}

void TWaitFlusher::WalkWaits() {
  turn_.fetch_add(1, std::memory_order_relaxed);
  output_.unlock();
}

void TWaitFlusher::WalkGoesOn() {
  output_.lock();
  turn_.fetch_add(1, std::memory_order_relaxed);
}

void TWaitFlusher::Watch() {
  std::uint64_t seen = 0;     // the turn at the last look
  int looks = 0;              // how many looks in a row have seen it
  std::uint64_t flushed = 0;  // the wait last flushed, so that each is flushed once
  std::unique_lock lock(stopMutex_);
  while (!stopped_.wait_for(lock, kLook, [this] { return stop_; })) {
    const std::uint64_t turn = turn_.load(std::memory_order_relaxed);
    looks = turn == seen ? looks + 1 : 0;
    seen = turn;
    const bool waitedLong = turn % 2 == 1 && looks >= kLooks && turn != flushed;
    // The walk may be back already: it then owns the output again, and nothing is written.
    if (!waitedLong || !output_.try_lock()) continue;
    if (turn_.load(std::memory_order_relaxed) == turn) {
      flushed = turn;
      try {
        flush_();
      } catch (...) {
        failed_(std::current_exception());
      }
    }
    output_.unlock();
  }
}

}  // namespace kestrova
