// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
#include "listingPrinter.h"

#include <QFontMetricsF>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QTextLine>
#include <algorithm>
#include <cmath>

#include "lineRenderer.h"

namespace {

using TClock = std::chrono::steady_clock;

// Space between the header and the listing, in header rows.
constexpr qreal kHeaderGap = 0.6;

QString PageLabel(int page, int pages) {
  return QStringLiteral("第 %1 页，共 %2 页").arg(page).arg(pages);
}

}  // namespace

TListingPrinter::TListingPrinter(TLineSnapshot lines, QString heading, const QFont& font,
                                 QPagedPaintDevice& device)
    : lines_(std::move(lines)),
      heading_(std::move(heading)),
      device_(device),
      layout_(lines_, &device),
      headerFont_(font) {
  QFont bold = font;
  bold.setBold(true);
  layout_.SetFonts(font, bold);
  const QFontMetricsF metrics(headerFont_, &device_);
  // In whole device units, so that the rows' edges below it fall alike however they are summed.
  headerHeight_ = std::ceil(metrics.height() * (1 + kHeaderGap));
  bodyHeight_ = std::max<qreal>(metrics.height(), device_.height() - headerHeight_);
  layout_.SetArea(QRectF(0, headerHeight_, device_.width(), bodyHeight_));
  pages_.push_back({0, 0});
}

TListingPrinter::~TListingPrinter() { Abandon(); }

bool TListingPrinter::Paginate(std::chrono::milliseconds budget) {
  const TClock::time_point until = TClock::now() + budget;
  while (nextLine_ < lines_.Count()) {
    const QTextLayout& layout = layout_.Layout(nextLine_);
    for (int row = 0; row < layout.lineCount(); ++row) {
      const qreal height = layout.lineAt(row).height();
      // A row goes on the next page when it does not fit, unless it starts the page: a row taller
      // than a page is cut rather than never placed.
      if (pageUsed_ > 0 && pageUsed_ + height > bodyHeight_) {
        pages_.push_back({nextLine_, row});
        pageUsed_ = 0;
      }
      pageUsed_ += height;
    }
    ++nextLine_;
    if (TClock::now() >= until) break;
  }
  return nextLine_ == lines_.Count();
}

QRectF TListingPrinter::Sheet() const {
  const QPageLayout layout = device_.pageLayout();
  const int resolution = device_.logicalDpiX();
  const QRect paper = layout.fullRectPixels(resolution);
  return QRectF(paper.translated(-layout.paintRectPixels(resolution).topLeft()));
}

// Laid out for the device, as the lines are, rather than drawn in the painter's font: a painter on
// the screen would take a point size at the screen's resolution, not the paper's.
void TListingPrinter::DrawText(QPainter& painter, const QString& text, const QFont& font,
                               QPointF baseline) {
  QTextLayout layout(text, font, &device_);
  layout.beginLayout();
  const QTextLine line = layout.createLine();
  layout.endLayout();
  if (line.isValid()) layout.draw(&painter, baseline - QPointF(0, line.ascent()));
}

void TListingPrinter::PaintHeader(QPainter& painter, int page) {
  painter.setPen(Qt::black);
  const QFontMetricsF metrics(headerFont_, &device_);
  const QString label = PageLabel(page + 1, PageCount());
  const qreal labelWidth = metrics.horizontalAdvance(label);
  const qreal width = device_.width();
  const qreal gap = metrics.averageCharWidth() * 4;
  const QString heading =
      metrics.elidedText(heading_, Qt::ElideMiddle, std::max<qreal>(0, width - labelWidth - gap));
  DrawText(painter, heading, headerFont_, QPointF(0, metrics.ascent()));
  DrawText(painter, label, headerFont_, QPointF(width - labelWidth, metrics.ascent()));
  const qreal rule = metrics.height() * (1 + kHeaderGap / 2);
  painter.setPen(QPen(Qt::gray, std::max<qreal>(1, metrics.lineWidth())));
  painter.drawLine(QPointF(0, rule), QPointF(width, rule));
}

// Paints page `page`'s rows from `at`, the next at `y` below the header, until the page ends, or
// until `until` has passed at the end of a line; true once the page is done.
bool TListingPrinter::PaintRows(QPainter& painter, int page, TPlace& at, qreal& y,
                                TDeadline until) {
  const std::size_t next = static_cast<std::size_t>(page) + 1;
  const TPlace end = next < pages_.size() ? pages_[next] : TPlace{lines_.Count(), 0};
  const auto reached = [&] {
    return at.line > end.line || (at.line == end.line && at.row >= end.row);
  };
  while (!reached()) {
    const TLayoutCache::TLaidOut& line = layout_.Line(at.line);
    const QTextLayout& layout = line.layout;
    // The rows of this line that go on this page, from the first one at `y`.
    const TRowSpan rows{at.row, at.line == end.line ? end.row : layout.lineCount()};
    const QPointF origin(0, headerHeight_ + y - layout.lineAt(rows.first).y());
    PaintLineRows(painter, line, lines_.Attributes(at.line).color, origin, rows);
    for (; at.row < rows.end; ++at.row) y += layout.lineAt(at.row).height();
    if (reached()) break;
    ++at.line;
    at.row = 0;
    if (TClock::now() >= until) return reached();
  }
  return true;
}

void TListingPrinter::PaintPage(int page, QPainter& painter) {
  if (page < 0 || page >= PageCount()) return;
  PaintHeader(painter, page);
  TPlace at = pages_[static_cast<std::size_t>(page)];
  qreal y = 0;
  PaintRows(painter, page, at, y, TDeadline::max());
}

bool TListingPrinter::Paint(std::chrono::milliseconds budget) {
  if (failed_) return true;
  const TDeadline until = TClock::now() + budget;
  if (!painter_) {
    painter_ = std::make_unique<QPainter>();
    if (!painter_->begin(&device_)) {
      painter_.reset();
      failed_ = true;
      return true;
    }
  }
  if (!headerPainted_) {
    PaintHeader(*painter_, page_);
    headerPainted_ = true;
    y_ = 0;
  }
  if (!PaintRows(*painter_, page_, next_, y_, until)) return false;
  ++page_;
  if (page_ >= PageCount()) return EndPainting();
  // The device writes out the page it is handed: a slice's work of its own, so the next page
  // starts with the next slice.
  headerPainted_ = false;
  if (!device_.newPage()) {
    failed_ = true;
    return EndPainting();
  }
  return false;
}

bool TListingPrinter::EndPainting() {
  if (painter_ && !painter_->end()) failed_ = true;
  painter_.reset();
  return true;
}

void TListingPrinter::Abandon() {
  if (painter_) painter_->end();
  painter_.reset();
}

void TListingPrinter::PrintAll() {
  while (!Paginate(std::chrono::hours(1))) {
  }
  while (!Paint(std::chrono::hours(1))) {
  }
}
