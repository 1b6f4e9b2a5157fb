// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
#include "findController.h"

#include "countText.h"
#include "findBar.h"

namespace {

// A slice this long, at most, between two turns of the event loop.
constexpr qint64 kSliceMs = 20;
// Each Step is given 1 MiB (1,048,576 bytes). The clock is read only between steps, so a slice can
// run past kSliceMs by up to one step.
constexpr std::size_t kStepBytes = std::size_t{1} << 20;
// A search that takes longer than this says so.
constexpr qint64 kNoteMs = 300;

}  // namespace

TFindController::TFindController(const TLineView& lines, const TFolderSpans& spans, TFindBar& bar)
    : lines_(lines), spans_(spans), bar_(bar) {
  // Both timers are single-shot with interval 0: a slice re-arms its timer only when work is left,
  // and the next slice runs after the events already waiting.
  for (QTimer* timer : {&slice_, &filterSlice_}) {
    timer->setSingleShot(true);
    timer->setInterval(0);
  }
  connect(&slice_, &QTimer::timeout, this, &TFindController::RunSlice);
  connect(&filterSlice_, &QTimer::timeout, this, &TFindController::RunFilterSlice);
}

void TFindController::StartFilter() {
  filterSlice_.stop();
  filter_.reset();
  ++filterGeneration_;
  bar_.SetFilterRunning(false);
  // With text, the first slice runs at once and emits FilterChanged itself. Without text,
  // FilterLines returns null and FilterChanged is emitted below.
  if (!bar_.Text().isEmpty()) {
    filter_ = std::make_unique<TListingFilter>(lines_, spans_, bar_.Text(), bar_.CaseSensitive());
    searchTime_.start();
    RunFilterSlice();
  } else {
    bar_.SetNote({});
    Q_EMIT FilterChanged();
  }
}

void TFindController::StopFilter() {
  // Without a filter this does nothing and emits no FilterChanged.
  if (!filter_) return;
  filterSlice_.stop();
  filter_.reset();
  bar_.SetFilterRunning(false);
  bar_.SetNote({});
  Q_EMIT FilterChanged();
}

const std::vector<std::uint32_t>* TFindController::FilterLines() const {
  return filter_ ? &filter_->Lines() : nullptr;
}

void TFindController::LinesAdded() {
  // A queued slice reaches the new lines by itself; only a filter whose timer is idle is stepped
  // again here.
  if (filter_ && !filterSlice_.isActive()) RunFilterSlice();
}

// Slices as a search's; the bar counts the matches as they are found, the count first, so that
// it stays in sight in a narrow bar.
void TFindController::RunFilterSlice() {
  if (!filter_) return;
  QElapsedTimer slice;
  slice.start();
  bool more = true;
  while (more && slice.elapsed() < kSliceMs) more = filter_->Step(kStepBytes);
  const QString count = QStringLiteral("共 %1 处").arg(CountText(filter_->Matches()));
  // While work is left, the note offers Esc, which TFindBar::Escape turns into FilterStopped
  // because filterRunning_ is set here.
  if (more) {
    filterSlice_.start();
    bar_.SetFilterRunning(true);
    bar_.SetNote(count + QStringLiteral("，正在筛选...（按 Esc 停止）"));
  } else {
    bar_.SetFilterRunning(false);
    bar_.SetNote(count);
  }
  Q_EMIT FilterChanged();
}

void TFindController::Start(bool forward, TTextPosition from) {
  // Stopping first drops any queued slice of an older search. An empty text clears the note and
  // emits neither Found nor Finished.
  Stop();
  if (bar_.Text().isEmpty()) {
    bar_.SetNote({});
    return;
  }
  search_ = std::make_unique<TListingSearch>(
      lines_, TFindRequest{bar_.Text(), bar_.CaseSensitive(), forward}, from);
  // searchTime_ is shared with the filter, and each restarts it; only RunSlice reads it.
  searchTime_.start();
  RunSlice();
}

void TFindController::Stop() {
  search_.reset();
  slice_.stop();
}

std::vector<TColumns> TFindController::MatchesIn(QStringView text) const {
  std::vector<TColumns> matches;
  const QString needle = bar_.isVisible() ? bar_.Text() : QString();
  if (needle.isEmpty()) return matches;
  const Qt::CaseSensitivity cs = bar_.CaseSensitive() ? Qt::CaseSensitive : Qt::CaseInsensitive;
  // Each scan resumes past the previous match's end, so matches never overlap: "aa" in "aaaa"
  // gives columns 0 to 2 and 2 to 4, not three matches.
  for (qsizetype at = text.indexOf(needle, 0, cs); at >= 0;
       at = text.indexOf(needle, at + needle.size(), cs)) {
    matches.push_back({static_cast<int>(at), static_cast<int>(at + needle.size())});
  }
  return matches;
}

void TFindController::RunSlice() {
  if (!search_) return;
  QElapsedTimer slice;
  slice.start();
  while (search_->State() == TListingSearch::TState::kRunning && slice.elapsed() < kSliceMs) {
    search_->Step(kStepBytes);
  }
  switch (search_->State()) {
    case TListingSearch::TState::kRunning:
      // The note appears only once a search has run kNoteMs (300 ms), so a quick search does not
      // flash it.
      if (searchTime_.elapsed() >= kNoteMs) bar_.SetNote(QStringLiteral("正在查找..."));
      slice_.start();
      return;
    case TListingSearch::TState::kFound: {
      const TTextRange match = search_->Match();
      const bool wrapped = search_->Wrapped();
      const bool forward = search_->Forward();
      // The search is dropped before Found is emitted, so Running() is false in its handlers.
      search_.reset();
      Q_EMIT Found(match);
      bar_.SetNote(!wrapped  ? QString()
                   : forward ? QStringLiteral("已到达末尾，从开头继续查找")
                             : QStringLiteral("已到达开头，从末尾继续查找"));
      Q_EMIT Finished(true);
      return;
    }
    case TListingSearch::TState::kNotFound:
      search_.reset();
      bar_.SetNote(QStringLiteral("找不到“%1”").arg(bar_.Text()));
      Q_EMIT Finished(false);
      return;
  }
}
