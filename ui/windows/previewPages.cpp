// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
#include "previewPages.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <chrono>
#include <cmath>

#include "errorDisplay.h"
#include "listingPrinter.h"

namespace {

using TClock = std::chrono::steady_clock;

constexpr int kGap = 12;  // around the pages, in pixels
constexpr qreal kZoomStep = 1.25;
// A page is never narrower than this, in pixels, nor wider than this many views.
constexpr int kNarrowest = 100;
constexpr int kWidestViews = 6;
// A paint paints strips until this has passed, then leaves the rest for the next turn.
constexpr std::chrono::milliseconds kPaintBudget{8};
// A strip holds at most this many device pixels: painted in a few milliseconds, and 4 MiB.
constexpr int kStripPixels = 1 << 20;
// Painted strips are kept while they lie within this many view heights of the view, so that
// scrolling back shows them at once.
constexpr int kKeptViews = 1;

}  // namespace

TPreviewPages::TPreviewPages(QWidget* parent) : QAbstractScrollArea(parent) {
  // Always there, so that fitting the width does not make it come and go.
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setFocusPolicy(Qt::StrongFocus);
  viewport()->setAutoFillBackground(false);
  more_.setSingleShot(true);
  connect(&more_, &QTimer::timeout, viewport(), [this] { viewport()->update(); });
}

void TPreviewPages::SetPages(TListingPrinter& pages) {
  pages_ = &pages;
  sheet_ = pages.Sheet();
  painted_.clear();
  inSightPainted_ = false;
  current_ = 0;
  Relayout();
  verticalScrollBar()->setValue(0);
  Q_EMIT CurrentPageChanged(current_);
}

int TPreviewPages::PageCount() const { return pages_ ? pages_->PageCount() : 0; }

QSize TPreviewPages::PageSize() const {
  return {std::max(1, qRound(sheet_.width() * scale_)),
          std::max(1, qRound(sheet_.height() * scale_))};
}

QRect TPreviewPages::PageRect(int page) const {
  const QSize size = PageSize();
  const int contentWidth = size.width() + 2 * kGap;
  const int x = contentWidth <= viewport()->width() ? (viewport()->width() - size.width()) / 2
                                                    : kGap - horizontalScrollBar()->value();
  const int y = kGap + page * (size.height() + kGap) - verticalScrollBar()->value();
  return {QPoint(x, y), size};
}

std::pair<int, int> TPreviewPages::PagesInView() const {
  const int pages = PageCount();
  if (pages == 0) return {0, -1};
  const double step = PageSize().height() + kGap;
  const double top = verticalScrollBar()->value();
  const double bottom = top + viewport()->height();
  // A page shows when its foot is below the view's top and its top above the view's foot.
  const int first = static_cast<int>(std::floor((top - kGap - PageSize().height()) / step)) + 1;
  const int last = static_cast<int>(std::ceil((bottom - kGap) / step)) - 1;
  return {std::clamp(first, 0, pages - 1), std::clamp(last, 0, pages - 1)};
}

void TPreviewPages::SetScale(qreal scale) {
  if (sheet_.isEmpty()) return;
  const int widest = std::max(kNarrowest, viewport()->width() * kWidestViews);
  scale = std::clamp(scale, kNarrowest / sheet_.width(), widest / sheet_.width());
  if (scale == scale_) return;
  // The view stays on the same spot of the current page.
  const int step = PageSize().height() + kGap;
  const double within = static_cast<double>(verticalScrollBar()->value() - current_ * step) / step;
  scale_ = scale;
  painted_.clear();
  inSightPainted_ = false;
  UpdateScrollBars();
  turning_ = true;
  verticalScrollBar()->setValue(qRound((current_ + within) * (PageSize().height() + kGap)));
  turning_ = false;
  viewport()->update();
}

void TPreviewPages::Relayout() {
  if (fitWidth_ && !sheet_.isEmpty()) {
    SetScale(std::max(1, viewport()->width() - 2 * kGap) / sheet_.width());
  }
  UpdateScrollBars();
}

void TPreviewPages::UpdateScrollBars() {
  const QSize page = PageSize();
  const QSize view = viewport()->size();
  const int height = kGap + PageCount() * (page.height() + kGap);
  const int step = std::max(1, fontMetrics().height() * 3);
  verticalScrollBar()->setRange(0, std::max(0, height - view.height()));
  verticalScrollBar()->setPageStep(view.height());
  verticalScrollBar()->setSingleStep(step);
  horizontalScrollBar()->setRange(0, std::max(0, page.width() + 2 * kGap - view.width()));
  horizontalScrollBar()->setPageStep(view.width());
  horizontalScrollBar()->setSingleStep(step);
}

void TPreviewPages::ZoomIn() {
  fitWidth_ = false;
  SetScale(scale_ * kZoomStep);
}

void TPreviewPages::ZoomOut() {
  fitWidth_ = false;
  SetScale(scale_ / kZoomStep);
}

void TPreviewPages::FitWidth() {
  fitWidth_ = true;
  Relayout();
}

void TPreviewPages::ShowPage(int page) {
  if (PageCount() == 0) return;
  page = std::clamp(page, 0, PageCount() - 1);
  turning_ = true;
  verticalScrollBar()->setValue(page * (PageSize().height() + kGap));
  turning_ = false;
  SetCurrent(page);
}

void TPreviewPages::SetCurrent(int page) {
  if (page == current_) return;
  current_ = page;
  Q_EMIT CurrentPageChanged(page);
}

void TPreviewPages::scrollContentsBy(int, int) {
  inSightPainted_ = false;
  viewport()->update();
  if (turning_) return;
  const auto [first, last] = PagesInView();
  int most = first;
  int mostShown = -1;
  for (int page = first; page <= last; ++page) {
    const int shown = PageRect(page).intersected(viewport()->rect()).height();
    if (shown > mostShown) {
      most = page;
      mostShown = shown;
    }
  }
  SetCurrent(most);
}

void TPreviewPages::focusInEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusInEvent(event);
  viewport()->update();
}

void TPreviewPages::focusOutEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusOutEvent(event);
  viewport()->update();
}

void TPreviewPages::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  Relayout();
}

void TPreviewPages::wheelEvent(QWheelEvent* event) {
  if (event->modifiers() & Qt::ControlModifier) {
    const int delta = event->angleDelta().y();
    if (delta > 0) ZoomIn();
    if (delta < 0) ZoomOut();
    event->accept();
    return;
  }
  QAbstractScrollArea::wheelEvent(event);
}

int TPreviewPages::StripHeight() const {
  const qreal ratio = viewport()->devicePixelRatioF();
  const qreal widthPixels = PageSize().width() * ratio;
  return std::max(16, static_cast<int>(kStripPixels / widthPixels / ratio));
}

QRect TPreviewPages::StripRect(int page, int strip) const {
  const QRect rect = PageRect(page);
  const int top = strip * StripHeight();
  return {rect.x(), rect.y() + top, rect.width(), std::min(StripHeight(), rect.height() - top)};
}

QImage TPreviewPages::Painted(int page, int strip) const {
  const qreal ratio = viewport()->devicePixelRatioF();
  QImage image(StripRect(page, strip).size() * ratio, QImage::Format_RGB32);
  image.setDevicePixelRatio(ratio);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
  painter.translate(0, -strip * StripHeight());
  painter.scale(scale_, scale_);
  painter.translate(-sheet_.topLeft());
  pages_->PaintPage(page, painter);
  return image;
}

void TPreviewPages::paintEvent(QPaintEvent* event) {
  RunHandler([&] {
    QPainter painter(viewport());
    painter.fillRect(event->rect(), palette().color(QPalette::Dark));
    if (!pages_) return;
    const QRect view = viewport()->rect();
    const auto [first, last] = PagesInView();
    const int strips = (PageSize().height() + StripHeight() - 1) / StripHeight();
    const TClock::time_point until = TClock::now() + kPaintBudget;
    bool blank = false;
    for (int page = first; page <= last; ++page) {
      painter.setPen(palette().color(QPalette::Shadow));
      painter.drawRect(PageRect(page).adjusted(-1, -1, 0, 0));
      for (int strip = 0; strip < strips; ++strip) {
        const QRect rect = StripRect(page, strip);
        if (!rect.intersects(view)) continue;
        auto found = painted_.find({page, strip});
        if (found == painted_.end() && TClock::now() < until) {
          found = painted_.emplace(std::pair(page, strip), Painted(page, strip)).first;
        }
        if (found != painted_.end()) {
          painter.drawImage(rect.topLeft(), found->second);
        } else {
          painter.fillRect(rect, Qt::white);
          blank = true;
        }
      }
    }
    if (hasFocus()) {
      // Where the keyboard is, as the pane shows it.
      painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
      painter.setBrush(Qt::NoBrush);
      painter.drawRect(QRectF(view).adjusted(1, 1, -1, -1));
    }
    const QRect kept = view.adjusted(0, -kKeptViews * view.height(), 0, kKeptViews * view.height());
    std::erase_if(painted_, [&](const auto& strip) {
      const auto [page, at] = strip.first;
      return !StripRect(page, at).intersects(kept);
    });
    inSightPainted_ = !blank;
    if (blank) more_.start(0);
  });
}
