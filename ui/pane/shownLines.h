// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "folderSpans.h"
#include "lineStore.h"

// Which of the listing's lines the pane shows, and the order of those shown: every line; every
// line but those under folded folders; or, while the find bar filters, the lines a filter chose.
// Lines keep their numbers in the listing; a shown line also has an index among those shown,
// which the scroll bar and assistive technology count in.
//
// A folded folder hides the lines under it down to its closing line. Folds nest and are kept
// inside a folded folder, as an editor keeps them: what is hidden is the union of the outermost
// folded spans, held as sorted ranges with the count hidden before each, so that a line's index
// and an index's line are a binary search away however many folders are folded. A folder still
// being written hides the lines that come into it. While a filter is on, folds are kept but not
// applied.
class TShownLines {
 public:
  explicit TShownLines(const TFolderSpans& spans) : spans_(spans) {}

  // Every line shown, nothing folded.
  void Clear();
  // Lines were added: a folded folder still open hides those that came into it.
  void LinesAdded();

  // Whether every line is shown, each at its own number.
  bool All() const { return filter_ == nullptr && ranges_.empty(); }
  std::size_t Count() const;
  std::size_t LineAt(std::size_t index) const;
  // The index of `line`, or, when it is hidden, of the shown line before it (0 when none is).
  std::size_t IndexOf(std::size_t line) const;
  bool Shown(std::size_t line) const;
  std::optional<std::size_t> After(std::size_t line) const;
  std::optional<std::size_t> Before(std::size_t line) const;

  bool Folded(std::size_t span) const { return span < folded_.size() && folded_[span] != 0; }
  void SetFolded(std::size_t span, bool folded);
  void SetAllFolded(bool folded);
  bool AnyFolded() const { return foldedCount_ > 0; }
  // Unfolds the folders that hide `line`.
  void Reveal(std::size_t line);
  // How many lines a folded folder's line hides; 0 for any other line, and while filtering.
  std::size_t HiddenUnder(std::size_t line) const;

  // The lines to show instead, in order, which the filter may go on adding to; none to end it.
  void SetFilter(const std::vector<std::uint32_t>* lines) { filter_ = lines; }
  bool Filtering() const { return filter_ != nullptr; }

 private:
  struct TRange {
    std::size_t start;  // the first line hidden
    std::size_t end;
    std::size_t hiddenBefore;  // by the ranges before this one
    std::size_t span;
  };

  void Rebuild();
  // The range that hides `line`, if one does.
  const TRange* RangeOf(std::size_t line) const;
  std::size_t Hidden() const {
    return ranges_.empty()
               ? 0
               : ranges_.back().hiddenBefore + ranges_.back().end - ranges_.back().start;
  }

  const TFolderSpans& spans_;
  std::vector<std::uint8_t> folded_;  // by span
  std::size_t foldedCount_ = 0;
  std::vector<TRange> ranges_;
  const std::vector<std::uint32_t>* filter_ = nullptr;
};

// The lines shown, by their index among those shown, as the text assistive technology reads.
class TShownText {
 public:
  TShownText(const TLineView& lines, const TShownLines& shown) : lines_(lines), shown_(shown) {}

  std::size_t Count() const { return shown_.All() ? lines_.Count() : shown_.Count(); }
  std::string_view Text(std::size_t index) const { return lines_.Text(shown_.LineAt(index)); }
  template <typename F>
  void ForEachText(std::size_t first, std::size_t end, F&& visit) const {
    if (shown_.All()) return lines_.ForEachText(first, end, visit);
    end = std::min(end, Count());
    for (std::size_t index = first; index < end; ++index) visit(index, Text(index));
  }

 private:
  const TLineView& lines_;
  const TShownLines& shown_;
};
