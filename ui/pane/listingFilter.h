// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "folderSpans.h"
#include "lineStore.h"
#include "listingFind.h"

// The lines a filter keeps of a listing: each line where the text is found, with the line of
// every folder it lies in, so that a match is seen in its path, and the heading; in the listing's
// order. It goes through the lines a slice at a time, as a search does, and on through the lines
// added after it has reached the end, so that it keeps up with a run still writing. It also counts
// the matches, as many in a line as there are, none overlapping.
class TListingFilter {
 public:
  TListingFilter(const TLineView& lines, const TFolderSpans& spans, const QString& text,
                 bool caseSensitive);

  // Goes on through about `bytes` more of the text; false once every line there is now is done.
  bool Step(std::size_t bytes);
  const std::vector<std::uint32_t>& Lines() const { return kept_; }
  std::size_t Matches() const { return matches_; }

 private:
  bool StepBytes(std::size_t& budget);
  bool StepLines(std::size_t& budget);
  void Keep(std::size_t line);

  const TLineView& lines_;
  const TFolderSpans& spans_;
  QString text_;
  TBytePattern pattern_;
  std::size_t chunk_ = 0;  // where the bytes are gone through to: a chunk and a byte in it
  std::size_t offset_ = 0;
  std::size_t line_ = 0;  // the next line, when matched line by line
  std::vector<std::uint32_t> kept_;
  std::size_t matches_ = 0;
  // The folders around the last line kept, outermost first, and how many of them are kept.
  std::vector<std::size_t> around_;
  std::size_t aroundKept_ = 0;
  std::size_t nextSpan_ = 0;
};
