// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
#include "findController.h"

#include "findBar.h"

namespace {

// A slice this long, at most, between two turns of the event loop.
constexpr qint64 kSliceMs = 20;
constexpr std::size_t kStepBytes = std::size_t{1} << 20;
// A search that takes longer than this says so.
constexpr qint64 kNoteMs = 300;

}  // namespace

TFindController::TFindController(const TLineView& lines, TFindBar& bar) : lines_(lines), bar_(bar) {
  slice_.setSingleShot(true);
  slice_.setInterval(0);
  connect(&slice_, &QTimer::timeout, this, &TFindController::RunSlice);
}

void TFindController::Start(bool forward, TTextPosition from) {
  Stop();
  if (bar_.Text().isEmpty()) {
    bar_.SetNote({});
    return;
  }
  search_ = std::make_unique<TListingSearch>(
      lines_, TFindRequest{bar_.Text(), bar_.CaseSensitive(), forward}, from);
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
      if (searchTime_.elapsed() >= kNoteMs) bar_.SetNote(QStringLiteral("正在查找..."));
      slice_.start();
      return;
    case TListingSearch::TState::kFound: {
      const TTextRange match = search_->Match();
      const bool wrapped = search_->Wrapped();
      const bool forward = search_->Forward();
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
