// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
#include "listingFilter.h"

#include <algorithm>

#include "utf8Text.h"

TListingFilter::TListingFilter(const TLineView& lines, const TFolderSpans& spans,
                               const QString& text, bool caseSensitive)
    : lines_(lines), spans_(spans), text_(text), pattern_(text, caseSensitive) {}

void TListingFilter::Keep(std::size_t line) {
  if (!kept_.empty() && kept_.back() >= line) return;
  const auto& spans = spans_.Spans();
  const auto leave = [&](std::size_t before) {
    while (!around_.empty() && spans_.End(around_.back()) <= before) around_.pop_back();
    aroundKept_ = std::min(aroundKept_, around_.size());
  };
  for (; nextSpan_ < spans.size() && spans[nextSpan_].line <= line; ++nextSpan_) {
    leave(spans[nextSpan_].line);
    around_.push_back(nextSpan_);
  }
  leave(line);
  for (; aroundKept_ < around_.size(); ++aroundKept_) {
    const std::uint32_t folder = spans[around_[aroundKept_]].line;
    if (folder < line && (kept_.empty() || kept_.back() < folder)) kept_.push_back(folder);
  }
  kept_.push_back(static_cast<std::uint32_t>(line));
}

bool TListingFilter::Step(std::size_t bytes) {
  if (lines_.Count() == 0) return false;
  if (kept_.empty()) Keep(0);  // the heading, whatever matches
  std::size_t budget = std::max<std::size_t>(bytes, 1);
  return pattern_.NeedsCaseRules() ? StepLines(budget) : StepBytes(budget);
}

bool TListingFilter::StepBytes(std::size_t& budget) {
  while (budget > 0) {
    if (chunk_ >= lines_.ChunkCount()) return false;
    const TLineView::TChunkText chunk = lines_.Chunk(chunk_);
    const char* data = chunk.bytes.data();
    const std::size_t size = chunk.bytes.size();
    const std::size_t hi = std::min(size, offset_ + budget);
    budget -= std::min(budget, hi - offset_ + 1);
    for (std::size_t at = pattern_.Find(data, offset_, hi, size); at != TBytePattern::kNone;
         at = pattern_.Find(data, offset_, hi, size)) {
      const std::size_t line = lines_.LineAtByte(chunk_, at);
      const std::size_t lineEnd =
          line + 1 < chunk.endLine ? lines_.StartInChunk(line + 1) : chunk.bytes.size();
      offset_ = at + 1;
      if (at + pattern_.Bytes() > lineEnd) continue;  // across two lines: no match
      ++matches_;
      Keep(line);
      offset_ = at + pattern_.Bytes();
    }
    offset_ = std::max(offset_, hi);
    if (offset_ < size) continue;
    // The chunk is done; the last one grows while lines come in, and is gone on with then.
    if (chunk_ + 1 >= lines_.ChunkCount()) return false;
    ++chunk_;
    offset_ = 0;
  }
  return true;
}

bool TListingFilter::StepLines(std::size_t& budget) {
  for (; budget > 0 && line_ < lines_.Count(); ++line_) {
    const std::string_view bytes = lines_.Text(line_);
    budget -= std::min(budget, bytes.size() + 1);
    const QString text = Utf8String(bytes);
    bool kept = false;
    for (qsizetype at = text.indexOf(text_, 0, Qt::CaseInsensitive); at >= 0;
         at = text.indexOf(text_, at + text_.size(), Qt::CaseInsensitive)) {
      ++matches_;
      if (!kept) Keep(line_);
      kept = true;
    }
  }
  return line_ < lines_.Count();
}
