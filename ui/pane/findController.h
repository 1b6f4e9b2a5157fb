// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QStringView>
#include <QTimer>
#include <memory>
#include <vector>

#include "folderSpans.h"
#include "lineStore.h"
#include "listingFilter.h"
#include "listingFind.h"
#include "textSelection.h"

class TFindBar;

// The find bar's searches through the pane's lines. A search runs a slice at a time, the next
// slice queued behind whatever events are waiting, so that the window repaints and answers input
// while a search goes through 16 million lines. A match is handed back to be selected; the bar
// says when a search takes a while, when it went round the end, or that it found nothing.
//
// With "只显示匹配行" it also filters the lines (TListingFilter), in slices too, keeping up with
// lines added, and the bar counts the matches.
class TFindController final : public QObject {
  Q_OBJECT

 public:
  TFindController(const TLineView& lines, const TFolderSpans& spans, TFindBar& bar);

  // Searches for the bar's text from `from`, forward or backward, dropping a search under way.
  void Start(bool forward, TTextPosition from);
  void Stop();
  bool Running() const { return search_ != nullptr; }
  // Where the bar's text stands in one line's text, for marking the matches in view; nowhere
  // while the bar is closed.
  std::vector<TColumns> MatchesIn(QStringView text) const;

  // Filters the lines by the bar's text from the first, dropping a filter under way.
  void StartFilter();
  void StopFilter();
  // The lines the filter keeps so far, in order; none while there is no filter (nor a text).
  const std::vector<std::uint32_t>* FilterLines() const;
  bool FilterRunning() const { return filterSlice_.isActive(); }
  // Which filter it is: a new one for every start, so that one that only grew is told apart.
  std::size_t FilterGeneration() const { return filterGeneration_; }
  // Lines were added: a filter that has been through those there were goes on with them.
  void LinesAdded();

 Q_SIGNALS:
  void Found(TTextRange match);
  // After Found, or when there is no match.
  void Finished(bool found);
  // The filter's lines changed, or the filter came or went.
  void FilterChanged();

 private:
  void RunSlice();
  void RunFilterSlice();

  const TLineView& lines_;
  const TFolderSpans& spans_;
  TFindBar& bar_;
  std::unique_ptr<TListingSearch> search_;
  QElapsedTimer searchTime_;
  QTimer slice_;
  std::unique_ptr<TListingFilter> filter_;
  std::size_t filterGeneration_ = 0;
  QTimer filterSlice_;
};
