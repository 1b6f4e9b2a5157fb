// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
#include "folderSpans.h"

#include <algorithm>

#include "outputDirTree.h"

void TFolderSpans::Add(std::string_view text) {
  const auto line = static_cast<std::uint32_t>(lineCount_++);
  const kestrova::TLineForm form = kestrova::FormOf(text);
  // A heading starts a listing of its own: every folder before it has ended.
  const std::size_t level =
      form.kind == kestrova::TLineKind::kHeading && form.levels == 0 ? 0 : form.levels + 1;
  // Folders whose contents would be deeper than this line ended before it: those not entered, or
  // those that a stopped run left open.
  while (!open_.empty() && open_.back().childLevel >= level) {
    spans_[open_.back().span].end = line;
    open_.pop_back();
  }
  switch (form.kind) {
    case kestrova::TLineKind::kClosing:
      if (!open_.empty() && open_.back().childLevel == form.levels) {
        spans_[open_.back().span].end = line + 1;
        open_.pop_back();
      }
      break;
    case kestrova::TLineKind::kHeading:
      if (form.levels != 0) break;
      [[fallthrough]];
    case kestrova::TLineKind::kFolder:
      spans_.push_back(
          {line, kOpen, open_.empty() ? kNone : static_cast<std::uint32_t>(open_.back().span)});
      open_.push_back({spans_.size() - 1, level});
      break;
    case kestrova::TLineKind::kFile:
      break;
  }
}

void TFolderSpans::Clear() {
  spans_.clear();
  spans_.shrink_to_fit();
  open_.clear();
  lineCount_ = 0;
}

std::optional<std::size_t> TFolderSpans::SpanOf(std::size_t line) const {
  const auto at = std::lower_bound(spans_.begin(), spans_.end(), line,
                                   [](const TSpan& span, std::size_t l) { return span.line < l; });
  if (at == spans_.end() || at->line != line) return std::nullopt;
  return static_cast<std::size_t>(at - spans_.begin());
}

std::optional<std::size_t> TFolderSpans::Holding(std::size_t line) const {
  // Spans nest: the innermost holding `line` is the last one starting at or before it, or the
  // nearest span around that one which has not ended by `line`.
  const auto after =
      std::upper_bound(spans_.begin(), spans_.end(), line,
                       [](std::size_t l, const TSpan& span) { return l < span.line; });
  if (after == spans_.begin()) return std::nullopt;
  for (auto span = static_cast<std::size_t>(after - spans_.begin()) - 1;;
       span = spans_[span].parent) {
    if (End(span) > line) return span;
    if (spans_[span].parent == kNone) return std::nullopt;
  }
}

std::size_t TFolderSpans::End(std::size_t span) const {
  const std::uint32_t end = spans_[span].end;
  return end == kOpen ? lineCount_ : end;
}
