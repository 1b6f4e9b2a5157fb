// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
#include "shownLines.h"

#include <algorithm>

// Frees the fold flags' memory and drops the filter, so every line is shown again.
void TShownLines::Clear() {
  folded_.clear();
  folded_.shrink_to_fit();
  foldedCount_ = 0;
  ranges_.clear();
  filter_ = nullptr;
}

void TShownLines::Rebuild() {
  ranges_.clear();
  if (foldedCount_ == 0) return;
  const auto& spans = spans_.Spans();
  std::size_t hidden = 0;
  // folded_ grows only on the first fold, so it can be shorter than the spans; a span past its end
  // is unfolded.
  for (std::size_t span = 0; span < std::min(spans.size(), folded_.size());) {
    if (folded_[span] == 0) {
      ++span;
      continue;
    }
    const std::size_t start = spans[span].line + 1;
    const std::size_t end = spans_.End(span);
    // An open folder hides what comes into it, even while nothing has.
    if (end > start || spans[span].end == TFolderSpans::kOpen) {
      ranges_.push_back({start, end, hidden, span});
      hidden += end - start;
    }
    // On past every span inside this one: they are hidden with it, folded or not.
    span = static_cast<std::size_t>(
        std::lower_bound(spans.begin() + static_cast<std::ptrdiff_t>(span) + 1, spans.end(), end,
                         [](const TFolderSpans::TSpan& s, std::size_t e) { return s.line < e; }) -
        spans.begin());
  }
}

void TShownLines::LinesAdded() {
  // Only the last range can be of a folder still being written: every open folder holds the end.
  if (!ranges_.empty()) ranges_.back().end = spans_.End(ranges_.back().span);
}

// A filter shows exactly its lines; otherwise it shows every line but the hidden ones.
std::size_t TShownLines::Count() const {
  if (filter_ != nullptr) return filter_->size();
  return spans_.LineCount() - Hidden();
}

// Finds the last range starting at or before `line`, and returns it only when the line falls
// before that range's end.
const TShownLines::TRange* TShownLines::RangeOf(std::size_t line) const {
  const auto after = std::upper_bound(ranges_.begin(), ranges_.end(), line,
                                      [](std::size_t l, const TRange& r) { return l < r.start; });
  if (after == ranges_.begin()) return nullptr;
  const TRange& range = *(after - 1);
  return line < range.end ? &range : nullptr;
}

// Shown index to line. With the ranges {3, 6, 0} and {11, 12, 3}, index 3 falls after the first
// range and gives 3 + 0 + 3 = 6; index 8 gives 8 + 3 + 1 = 12. An index past a filter's end gives
// the filter's last line.
std::size_t TShownLines::LineAt(std::size_t index) const {
  if (filter_ != nullptr) {
    return filter_->empty() ? 0 : (*filter_)[std::min(index, filter_->size() - 1)];
  }
  // A range's first line would have had the index of the line shown just after it.
  const auto after =
      std::upper_bound(ranges_.begin(), ranges_.end(), index,
                       [](std::size_t i, const TRange& r) { return i < r.start - r.hiddenBefore; });
  if (after == ranges_.begin()) return index;
  const TRange& range = *(after - 1);
  return index + range.hiddenBefore + (range.end - range.start);
}

std::size_t TShownLines::IndexOf(std::size_t line) const {
  if (filter_ != nullptr) {
    const auto after = std::upper_bound(filter_->begin(), filter_->end(), line);
    return after == filter_->begin() ? 0 : static_cast<std::size_t>(after - filter_->begin()) - 1;
  }
  const auto after = std::upper_bound(ranges_.begin(), ranges_.end(), line,
                                      [](std::size_t l, const TRange& r) { return l < r.start; });
  if (after == ranges_.begin()) return line;
  const TRange& range = *(after - 1);
  if (line < range.end) return range.start - 1 - range.hiddenBefore;  // its folder's line
  return line - range.hiddenBefore - (range.end - range.start);
}

bool TShownLines::Shown(std::size_t line) const {
  if (line >= spans_.LineCount()) return false;
  if (filter_ != nullptr) return std::binary_search(filter_->begin(), filter_->end(), line);
  return RangeOf(line) == nullptr;
}

// Skips a whole hidden range. Its end is always shown, because no other range touches it.
std::optional<std::size_t> TShownLines::After(std::size_t line) const {
  if (filter_ != nullptr) {
    const auto after = std::upper_bound(filter_->begin(), filter_->end(), line);
    if (after == filter_->end()) return std::nullopt;
    return *after;
  }
  std::size_t next = line + 1;
  if (const TRange* range = RangeOf(next)) next = range->end;
  if (next >= spans_.LineCount()) return std::nullopt;
  return next;
}

// Lower_bound makes it the filtered line strictly before `line`. For folds, a hidden previous line
// steps back to its folder's line.
std::optional<std::size_t> TShownLines::Before(std::size_t line) const {
  if (filter_ != nullptr) {
    const auto at = std::lower_bound(filter_->begin(), filter_->end(), line);
    if (at == filter_->begin()) return std::nullopt;
    return *(at - 1);
  }
  if (line == 0) return std::nullopt;
  std::size_t previous = std::min(line, spans_.LineCount()) - 1;
  if (const TRange* range = RangeOf(previous)) previous = range->start - 1;
  return previous;
}

// An out-of-range span, or no change, is a no-op; folded_ is sized to every span the first time it
// is needed.
void TShownLines::SetFolded(std::size_t span, bool folded) {
  if (span >= spans_.Spans().size() || Folded(span) == folded) return;
  if (folded_.size() <= span) folded_.resize(spans_.Spans().size(), 0);
  folded_[span] = folded ? 1 : 0;
  foldedCount_ = folded ? foldedCount_ + 1 : foldedCount_ - 1;
  Rebuild();
}

// Every folder but the heading's: folded all, the listing shows its top level.
void TShownLines::SetAllFolded(bool folded) {
  // The spans with no parent stay unfolded, so their lines and the top level stay shown.
  folded_.clear();
  foldedCount_ = 0;
  if (folded) {
    const auto& spans = spans_.Spans();
    folded_.resize(spans.size(), 0);
    for (std::size_t span = 0; span < spans.size(); ++span) {
      if (spans[span].parent == TFolderSpans::kNone) continue;
      folded_[span] = 1;
      ++foldedCount_;
    }
  }
  Rebuild();
}

// A folder's own line is not hidden by its fold, so unfolding starts at its parent; every folded
// ancestor is then opened.
void TShownLines::Reveal(std::size_t line) {
  auto span = spans_.Holding(line);
  if (span && spans_.Spans()[*span].line == line) span = spans_.Parent(*span);
  bool changed = false;
  while (span) {
    if (Folded(*span)) {
      folded_[*span] = 0;
      --foldedCount_;
      changed = true;
    }
    span = spans_.Parent(*span);
  }
  if (changed) Rebuild();
}

std::size_t TShownLines::HiddenUnder(std::size_t line) const {
  if (filter_ != nullptr || foldedCount_ == 0) return 0;
  const auto span = spans_.SpanOf(line);
  if (!span || !Folded(*span)) return 0;
  return spans_.End(*span) - line - 1;
}
