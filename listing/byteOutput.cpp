// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
#include "byteOutput.h"

#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace kestrova {

void TByteOutput::Flush() {
  // Emptied first: a failing write must not be tried again with the same bytes by a later flush.
  const std::string_view gathered(begin_, static_cast<std::size_t>(at_ - begin_));
  at_ = begin_;
  if (!gathered.empty()) Write(gathered);
}

void TByteOutput::Spill(std::string_view bytes) {
  Flush();
  if (bytes.size() > static_cast<std::size_t>(end_ - at_)) return Write(bytes);
  std::memcpy(at_, bytes.data(), bytes.size());
  at_ += bytes.size();
}

TFdOutput::~TFdOutput() {
  // The owner flushes to hear of errors; here what is left goes out quietly, if it can.
  try {
    Flush();
  } catch (const std::exception&) {
  }
}

void TFdOutput::WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EPIPE) throw EOutputClosed();
    // No write takes nothing without saying why; were one to, trying again would never end.
    if (n <= 0)
      throw std::system_error(n < 0 ? errno : EIO, std::generic_category(), "write error");
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void TMemoryOutput::Write(std::string_view bytes) {
  if (bytes.size() > left_) throw std::length_error("more than the memory made ready for it");
  // Bytes gathered in the block are in place already.
  if (bytes.data() != at_) std::memcpy(at_, bytes.data(), bytes.size());
  at_ += bytes.size();
  left_ -= bytes.size();
  SetBlock(at_, left_);
}

}  // namespace kestrova
