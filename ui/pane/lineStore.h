// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "outputSink.h"

// Per-line values in blocks that never move, so that a part of them can be shared rather than
// copied: a snapshot of sixteen million lines takes a few kilobytes, not the 80 MB of their index.
// Only the store appends, past the end of every snapshot, so that they never touch the same
// values, whichever threads they are on.
template <typename T>
class TLineIndex {
 public:
  static constexpr std::size_t kBlockShift = 16;
  static constexpr std::size_t kBlockSize = std::size_t{1} << kBlockShift;

  std::size_t Size() const { return size_; }
  T operator[](std::size_t i) const {
    const std::size_t at = offset_ + i;
    return blocks_[at >> kBlockShift][at & (kBlockSize - 1)];
  }
  T Back() const { return (*this)[size_ - 1]; }
  void PushBack(T value) {
    const std::size_t at = offset_ + size_;
    if ((at >> kBlockShift) == blocks_.size()) blocks_.push_back(std::make_shared<T[]>(kBlockSize));
    blocks_[at >> kBlockShift][at & (kBlockSize - 1)] = value;
    ++size_;
  }
  // Values [first, end), sharing their blocks.
  TLineIndex Part(std::size_t first, std::size_t end) const {
    TLineIndex part;
    if (first >= end) return part;
    const std::size_t from = offset_ + first;
    const std::size_t to = offset_ + end;
    part.blocks_.assign(
        blocks_.begin() + static_cast<std::ptrdiff_t>(from >> kBlockShift),
        blocks_.begin() + static_cast<std::ptrdiff_t>(((to - 1) >> kBlockShift) + 1));
    part.offset_ = from & (kBlockSize - 1);
    part.size_ = end - first;
    return part;
  }
  std::size_t BytesReserved() const { return blocks_.size() * kBlockSize * sizeof(T); }

 private:
  std::vector<std::shared_ptr<T[]>> blocks_;
  std::size_t offset_ = 0;  // where value 0 lies in the first block
  std::size_t size_ = 0;
};

// Lines of a listing as the pane keeps them: their UTF-8 text packed into large chunks, and per
// line only where its text starts and which of a few attribute sets it was drawn in, about five
// bytes on top of the text. This is the read-only side, shared by the store and its snapshots.
class TLineView {
 public:
  struct TAttributes {
    kestrova::TColor color;
    bool bold = false;
    friend bool operator==(const TAttributes&, const TAttributes&) = default;
  };

  // A chunk's text: lines [firstLine, endLine) lie back to back in `bytes`, with no separator.
  struct TChunkText {
    std::size_t firstLine;
    std::size_t endLine;
    std::string_view bytes;
  };

  std::size_t Count() const { return starts_.Size(); }
  std::size_t TextBytes() const { return textBytes_; }
  std::string_view Text(std::size_t line) const;
  const TAttributes& Attributes(std::size_t line) const { return attributes_[styles_[line]]; }
  // Every set of attributes a line is drawn in, and perhaps a few more.
  const std::vector<TAttributes>& AttributeSets() const { return attributes_; }

  std::size_t ChunkCount() const { return chunks_.size(); }
  std::size_t ChunkOf(std::size_t line) const;
  TChunkText Chunk(std::size_t chunk) const;
  // Where `line`'s text starts within its chunk.
  std::size_t StartInChunk(std::size_t line) const { return starts_[line]; }
  // The line of chunk `chunk` whose text holds byte `offset` (or ends at it).
  std::size_t LineAtByte(std::size_t chunk, std::size_t offset) const;

  // Calls visit(line, text) for lines [first, end) in order, a chunk at a time, which is cheaper
  // than asking for each line's text on its own.
  template <typename F>
  void ForEachText(std::size_t first, std::size_t end, F&& visit) const {
    end = std::min(end, Count());
    for (std::size_t line = first; line < end;) {
      const TChunkText chunk = Chunk(ChunkOf(line));
      for (; line < std::min(end, chunk.endLine); ++line) {
        const std::size_t stop = line + 1 < chunk.endLine ? starts_[line + 1] : chunk.bytes.size();
        visit(line, chunk.bytes.substr(starts_[line], stop - starts_[line]));
      }
    }
  }

 protected:
  struct TChunk {
    std::shared_ptr<char[]> data;
    std::size_t size = 0;
    std::size_t capacity = 0;
    std::size_t firstLine = 0;
  };

  std::vector<TChunk> chunks_;
  TLineIndex<std::uint32_t> starts_;  // offset of each line's text within its chunk
  TLineIndex<std::uint8_t> styles_;   // index into attributes_
  std::vector<TAttributes> attributes_;
  std::size_t textBytes_ = 0;
};

// Lines taken out of a store: what they were when taken, whatever the store does next. It cannot
// be appended to, so no two owners of the same chunks ever write into them.
class TLineSnapshot final : public TLineView {
 private:
  friend class TLineStore;
  TLineSnapshot() = default;
};

// The pane's lines. Chunks are never moved, so growth copies nothing but the small per-line
// index. Only the store appends, and it is not copyable: copies are snapshots.
class TLineStore final : public TLineView {
 public:
  TLineStore() = default;
  TLineStore(const TLineStore&) = delete;
  TLineStore& operator=(const TLineStore&) = delete;

  void Append(std::string_view text, const TAttributes& attributes);
  // Removes every line and hands the memory back to the system, not just to the allocator.
  void Clear();
  // Lines [first, end) as they are now, sharing their text with the store.
  TLineSnapshot Snapshot(std::size_t first, std::size_t end) const;
  // Memory held, for the benchmark's figures and a sanity check in the tests.
  std::size_t BytesReserved() const;

 private:
  std::uint8_t StyleOf(const TAttributes& attributes);
};
