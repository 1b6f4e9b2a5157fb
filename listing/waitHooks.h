// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
#pragma once

#include <functional>
#include <utility>

namespace kestrova::posix {

// Called around every system call that may wait for the file system, on the one thread that makes
// them: `before` as a wait begins, `after` as it ends. Waits within a wait are the one wait.
class TWaitHooks {
 public:
  TWaitHooks() = default;
  TWaitHooks(std::function<void()> before, std::function<void()> after)
      : before_(std::move(before)), after_(std::move(after)) {}

  void Enter() {
    if (depth_++ == 0 && before_) before_();
  }
  void Leave() {
    if (--depth_ == 0 && after_) after_();
  }

 private:
  std::function<void()> before_;
  std::function<void()> after_;
  int depth_ = 0;
};

// Brackets one wait with the hooks.
class TWaitScope {
 public:
  explicit TWaitScope(TWaitHooks& hooks) : hooks_(hooks) { hooks_.Enter(); }
  ~TWaitScope() { hooks_.Leave(); }
  TWaitScope(const TWaitScope&) = delete;
  TWaitScope& operator=(const TWaitScope&) = delete;

 private:
  TWaitHooks& hooks_;
};

}  // namespace kestrova::posix
