// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QStringView>
#include <QTimer>
#include <memory>
#include <vector>

#include "lineStore.h"
#include "listingFind.h"
#include "textSelection.h"

class TFindBar;

// The find bar's searches through the pane's lines. A search runs a slice at a time, the next
// slice queued behind whatever events are waiting, so that the window repaints and answers input
// while a search goes through 16 million lines. A match is handed back to be selected; the bar
// says when a search takes a while, when it went round the end, or that it found nothing.
class TFindController final : public QObject {
  Q_OBJECT

 public:
  TFindController(const TLineView& lines, TFindBar& bar);

  // Searches for the bar's text from `from`, forward or backward, dropping a search under way.
  void Start(bool forward, TTextPosition from);
  void Stop();
  bool Running() const { return search_ != nullptr; }
  // Where the bar's text stands in one line's text, for marking the matches in view; nowhere
  // while the bar is closed.
  std::vector<TColumns> MatchesIn(QStringView text) const;

 Q_SIGNALS:
  void Found(TTextRange match);
  // After Found, or when there is no match.
  void Finished(bool found);

 private:
  void RunSlice();

  const TLineView& lines_;
  TFindBar& bar_;
  std::unique_ptr<TListingSearch> search_;
  QElapsedTimer searchTime_;
  QTimer slice_;
};
