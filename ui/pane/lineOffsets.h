// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>
#include <vector>

#include "lineStore.h"
#include "textSelection.h"
#include "utf8Text.h"

// The pane's text seen as one string, its lines joined by "\n", as assistive technology sees it:
// UTF-16 offsets of lines, worked out only as far as a question needs and kept for the next one,
// so that asking about a line near the top never reads the rest, and no question builds the
// string. Valid while lines are only appended; Reset after a clear, or when other lines are shown.
//
// `Lines` is the listing's lines (TLineView), or those shown of them (TShownText): anything with
// Count(), Text(line) and ForEachText(first, end, visit).
class TLineOffsets {
 public:
  void Reset() { blockStarts_.assign(1, 0); }

  // The offset where `line` starts (for line == Count(), one past the end of the text).
  template <typename Lines>
  std::size_t OffsetOf(const Lines& lines, std::size_t line) {
    line = std::min(line, lines.Count());
    const std::size_t block = line / kBlockLines;
    Extend(lines, block);
    std::size_t offset = blockStarts_[block];
    lines.ForEachText(block * kBlockLines, line,
                      [&](std::size_t, std::string_view text) { offset += Utf16Length(text) + 1; });
    return offset;
  }

  // The length of the whole text.
  template <typename Lines>
  std::size_t Length(const Lines& lines) {
    if (lines.Count() == 0) return 0;
    return OffsetOf(lines, lines.Count() - 1) + Utf16Length(lines.Text(lines.Count() - 1));
  }

  // The line and column of `offset`; past the end, the end of the last line.
  template <typename Lines>
  TTextPosition PositionAt(const Lines& lines, std::size_t offset) {
    if (lines.Count() == 0) return {};
    // Extends a block at a time until one starts past the offset or the lines run out.
    while (blockStarts_.back() <= offset && blockStarts_.size() * kBlockLines <= lines.Count()) {
      Extend(lines, blockStarts_.size());
    }
    const auto after = std::upper_bound(blockStarts_.begin(), blockStarts_.end(), offset);
    const auto block = static_cast<std::size_t>(after - blockStarts_.begin()) - 1;
    std::size_t start = blockStarts_[block];
    TTextPosition found{lines.Count() - 1, TTextPosition::kLineEnd};
    bool done = false;
    lines.ForEachText(block * kBlockLines, (block + 1) * kBlockLines,
                      [&](std::size_t line, std::string_view text) {
                        if (done) return;
                        const std::size_t length = Utf16Length(text);
                        if (offset <= start + length) {
                          found = {line, static_cast<int>(offset - start)};
                          done = true;
                        }
                        start += length + 1;
                      });
    if (!done) found.column = static_cast<int>(Utf16Length(lines.Text(found.line)));
    return found;
  }

 private:
  static constexpr std::size_t kBlockLines = 64;

  // Makes blockStarts_ reach block `block`, if the lines are there. Only whole blocks get a start
  // past them, so an appended line never changes a known one.
  template <typename Lines>
  void Extend(const Lines& lines, std::size_t block) {
    while (blockStarts_.size() <= block && blockStarts_.size() * kBlockLines <= lines.Count()) {
      const std::size_t first = (blockStarts_.size() - 1) * kBlockLines;
      std::size_t offset = blockStarts_.back();
      lines.ForEachText(first, first + kBlockLines, [&](std::size_t, std::string_view text) {
        offset += Utf16Length(text) + 1;
      });
      blockStarts_.push_back(offset);
    }
  }

  std::vector<std::size_t> blockStarts_{0};  // offset of line b * kBlockLines
};
