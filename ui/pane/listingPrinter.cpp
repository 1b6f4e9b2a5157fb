// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
#include "listingPrinter.h"

#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QTextLine>
#include <algorithm>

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
  headerHeight_ = metrics.height() * (1 + kHeaderGap);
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

void TListingPrinter::PaintHeader() {
  QPainter& painter = *painter_;
  painter.setFont(headerFont_);
  painter.setPen(Qt::black);
  const QFontMetricsF metrics(headerFont_, &device_);
  const QString label = PageLabel(page_ + 1, PageCount());
  const qreal labelWidth = metrics.horizontalAdvance(label);
  const qreal width = device_.width();
  const qreal gap = metrics.averageCharWidth() * 4;
  const QString heading =
      metrics.elidedText(heading_, Qt::ElideMiddle, std::max<qreal>(0, width - labelWidth - gap));
  painter.drawText(QPointF(0, metrics.ascent()), heading);
  painter.drawText(QPointF(width - labelWidth, metrics.ascent()), label);
  const qreal rule = metrics.height() * (1 + kHeaderGap / 2);
  painter.setPen(QPen(Qt::gray, std::max<qreal>(1, metrics.lineWidth())));
  painter.drawLine(QPointF(0, rule), QPointF(width, rule));
}

void TListingPrinter::StartPage() {
  PaintHeader();
  headerPainted_ = true;
  y_ = 0;
}

bool TListingPrinter::Paint(std::chrono::milliseconds budget) {
  if (failed_) return true;
  const TClock::time_point until = TClock::now() + budget;
  if (!painter_) {
    painter_ = std::make_unique<QPainter>();
    if (!painter_->begin(&device_)) {
      painter_.reset();
      failed_ = true;
      return true;
    }
  }
  while (next_.line < lines_.Count()) {
    const QTextLayout& layout = layout_.Layout(next_.line);
    const auto& attributes = lines_.Attributes(next_.line);
    const QColor color(attributes.color.red, attributes.color.green, attributes.color.blue);
    painter_->setPen(color);
    for (; next_.row < layout.lineCount(); ++next_.row) {
      const std::size_t nextPage = static_cast<std::size_t>(page_) + 1;
      if (nextPage < pages_.size() && pages_[nextPage].line == next_.line &&
          pages_[nextPage].row == next_.row) {
        // The device writes out the page it is handed: a slice's work of its own, so the next
        // page starts with the next slice.
        ++page_;
        headerPainted_ = false;
        if (!device_.newPage()) {
          failed_ = true;
          return EndPainting();
        }
        return false;
      }
      if (!headerPainted_) {
        StartPage();
        painter_->setPen(color);
      }
      const QTextLine row = layout.lineAt(next_.row);
      row.draw(painter_.get(), QPointF(0, headerHeight_ + y_ - row.y()));
      y_ += row.height();
    }
    ++next_.line;
    next_.row = 0;
    if (TClock::now() >= until) return false;
  }
  if (!headerPainted_) StartPage();  // a page with no line on it still has its header
  ++page_;
  return EndPainting();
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
