// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
// Preloaded into a program under test (LD_PRELOAD): every allocation of more than
// KESTROVA_TEST_ALLOCATE_AT_MOST bytes fails, as it does when memory has run out.
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <limits>

extern "C" void* __libc_malloc(std::size_t size);

namespace {

std::size_t AtMost() {
  const char* value = std::getenv("KESTROVA_TEST_ALLOCATE_AT_MOST");
  return value != nullptr ? std::strtoull(value, nullptr, 10)
                          : std::numeric_limits<std::size_t>::max();
}

}  // namespace

extern "C" void* malloc(std::size_t size) {
  static const std::size_t atMost = AtMost();
  if (size > atMost) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_malloc(size);
}
