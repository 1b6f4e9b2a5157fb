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
// pieces, which gather in a block and are handed on a block at a time, so that a piece costs a
// copy and no call through the interface. Memory is its own block: what is put there is in place.
class TByteOutput {
 public:
  virtual ~TByteOutput() = default;
  TByteOutput(const TByteOutput&) = delete;
  TByteOutput& operator=(const TByteOutput&) = delete;

  void Put(std::string_view bytes) {
    if (bytes.size() > static_cast<std::size_t>(end_ - at_)) return Spill(bytes);
    std::memcpy(at_, bytes.data(), bytes.size());
    at_ += bytes.size();
  }
  void Put(char byte) {
    if (at_ == end_) return Spill({&byte, 1});
    *at_++ = byte;
  }
  // Hands on whatever has gathered; the owner calls it at the end, to hear of any failure.
  void Flush();

 protected:
  TByteOutput() = default;
  // Where pieces gather from now on.
  void SetBlock(char* begin, std::size_t size) {
    begin_ = at_ = begin;
    end_ = begin + size;
  }
  // Takes bytes, those gathered in the block or, when more than a block, given at once; throws
  // what went wrong. It may set another block.
  virtual void Write(std::string_view bytes) = 0;

 private:
  void Spill(std::string_view bytes);

  char* begin_ = nullptr;
  char* at_ = nullptr;
  char* end_ = nullptr;
};

// A byte output whose block is a buffer of its own.
class TBufferedOutput : public TByteOutput {
 public:
  static constexpr std::size_t kBlockBytes = 64 * 1024;

 protected:
  TBufferedOutput() : buffer_(std::make_unique<char[]>(kBlockBytes)) {
    SetBlock(buffer_.get(), kBlockBytes);
  }

 private:
  std::unique_ptr<char[]> buffer_;
};

// Writes to a file descriptor, which it does not own. A closed pipe throws EOutputClosed, any other
// failure std::system_error with the system's error number.
class TFdOutput final : public TBufferedOutput {
 public:
  explicit TFdOutput(int fd) : fd_(fd) {}
  ~TFdOutput() override;

  // The whole of `bytes` to `fd`, whatever the number of writes it takes; throws as above.
  static void WriteAll(int fd, std::string_view bytes);

 protected:
  void Write(std::string_view bytes) override { WriteAll(fd_, bytes); }

 private:
  int fd_;
};

// Appends to a string.
class TStringOutput final : public TBufferedOutput {
 public:
  explicit TStringOutput(std::string& out) : out_(out) {}
  ~TStringOutput() override { Flush(); }

 protected:
  void Write(std::string_view bytes) override { out_.append(bytes); }

 private:
  std::string& out_;
};

// Fills memory of a size known beforehand (from a TByteCounter), in place; more than fits is a
// fault of the caller's and throws std::length_error.
class TMemoryOutput final : public TByteOutput {
 public:
  TMemoryOutput(char* at, std::size_t size) : at_(at), left_(size) { SetBlock(at, size); }

 protected:
  void Write(std::string_view bytes) override;

 private:
  char* at_;
  std::size_t left_;
};

// Counts what would be written, so that memory of the right size can be had first.
class TByteCounter final : public TBufferedOutput {
 public:
  // Everything put so far.
  std::size_t Count() {
    Flush();
    return count_;
  }

 protected:
  void Write(std::string_view bytes) override { count_ += bytes.size(); }

 private:
  std::size_t count_ = 0;
};

}  // namespace kestrova
