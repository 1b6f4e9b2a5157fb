// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

// Where each folder of a listing starts and ends, read from the lines as they are added, for
// folding: a folder's line, and the line past its contents and its closing line. The heading
// counts as the folder listed, its contents being the whole tree. A folder that was not entered
// stands with nothing under it and ends at the next line. About a byte a line: folders are a few
// in ten lines, and only they are kept, in line order, with the span each lies in.
class TFolderSpans {
 public:
  static constexpr std::uint32_t kOpen = UINT32_MAX;  // its end not yet written
  static constexpr std::uint32_t kNone = UINT32_MAX;

  struct TSpan {
    std::uint32_t line;
    std::uint32_t end = kOpen;     // one past its closing line
    std::uint32_t parent = kNone;  // the span it lies in
  };

  // The next line of the listing, line Count() of it.
  void Add(std::string_view text);
  void Clear();
  std::size_t LineCount() const { return lineCount_; }

  const std::vector<TSpan>& Spans() const { return spans_; }
  // The span whose line is `line`.
  std::optional<std::size_t> SpanOf(std::size_t line) const;
  // The innermost span that holds `line`, its own line included.
  std::optional<std::size_t> Holding(std::size_t line) const;
  std::optional<std::size_t> Parent(std::size_t span) const {
    const std::uint32_t parent = spans_[span].parent;
    return parent == kNone ? std::nullopt : std::optional<std::size_t>(parent);
  }
  // Where span `span` ends now: its end, or the lines there are while it is open.
  std::size_t End(std::size_t span) const;
  // Whether the span has lines under it to hide.
  bool Foldable(std::size_t span) const { return End(span) > spans_[span].line + 1; }

 private:
  struct TOpen {
    std::size_t span;
    std::size_t childLevel;  // the indent of the lines inside it
  };

  std::vector<TSpan> spans_;
  std::vector<TOpen> open_;
  std::size_t lineCount_ = 0;
};
