// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kestrova {

// The reader of the output went away (`kestrova-list | head`).
class EOutputClosed : public std::runtime_error {
 public:
  EOutputClosed() : std::runtime_error("output closed") {}
};

// Where a document's bytes go: a file descriptor, memory, or only a count. Writers put small
// pieces, which gather here and are handed on a block at a time, so that a piece costs a copy and
// no call through the interface.
class TByteOutput {
 public:
  static constexpr std::size_t kBlockBytes = 64 * 1024;

  TByteOutput() : buffer_(std::make_unique<char[]>(kBlockBytes)) {}
  virtual ~TByteOutput() = default;
  TByteOutput(const TByteOutput&) = delete;
  TByteOutput& operator=(const TByteOutput&) = delete;

  void Put(std::string_view bytes) {
    if (bytes.size() > kBlockBytes - used_) return Spill(bytes);
    std::memcpy(buffer_.get() + used_, bytes.data(), bytes.size());
    used_ += bytes.size();
  }
  void Put(char byte) {
    if (used_ == kBlockBytes) Flush();
    buffer_[used_++] = byte;
  }
  // Hands on whatever has gathered; the owner calls it at the end, to hear of any failure.
  void Flush();

 protected:
  // Takes a block; throws what went wrong.
  virtual void Write(std::string_view block) = 0;

 private:
  void Spill(std::string_view bytes);

  std::unique_ptr<char[]> buffer_;
  std::size_t used_ = 0;
};

// Writes to a file descriptor, which it does not own. A closed pipe throws EOutputClosed, any other
// failure std::system_error with the system's error number.
class TFdOutput final : public TByteOutput {
 public:
  explicit TFdOutput(int fd) : fd_(fd) {}
  ~TFdOutput() override;

  // The whole of `bytes` to `fd`, whatever the number of writes it takes; throws as above.
  static void WriteAll(int fd, std::string_view bytes);

 protected:
  void Write(std::string_view block) override { WriteAll(fd_, block); }

 private:
  int fd_;
};

// Appends to a string.
class TStringOutput final : public TByteOutput {
 public:
  explicit TStringOutput(std::string& out) : out_(out) {}
  ~TStringOutput() override { Flush(); }

 protected:
  void Write(std::string_view block) override { out_.append(block); }

 private:
  std::string& out_;
};

// Fills memory of a size known beforehand (from a TByteCounter); more than fits is a fault of the
// caller's and throws std::length_error.
class TMemoryOutput final : public TByteOutput {
 public:
  TMemoryOutput(char* at, std::size_t size) : at_(at), left_(size) {}

 protected:
  void Write(std::string_view block) override;

 private:
  char* at_;
  std::size_t left_;
};

// Counts what would be written, so that memory of the right size can be had first.
class TByteCounter final : public TByteOutput {
 public:
  // Everything put so far.
  std::size_t Count() {
    Flush();
    return count_;
  }

 protected:
  void Write(std::string_view block) override { count_ += block.size(); }

 private:
  std::size_t count_ = 0;
};

}  // namespace kestrova
