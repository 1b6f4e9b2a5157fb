// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
#pragma once

#include <QElapsedTimer>
#include <QFont>
#include <QPainter>
#include <QRectF>
#include <QString>
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <memory>
#include <vector>

#include "layoutCache.h"
#include "lineStore.h"

class QPagedPaintDevice;

// The pane's lines on paper, or in a PDF: pages of a paged device, each headed by the folder's
// path and "第 N 页，共 M 页", the lines in their colours and weights, wrapped with the hanging
// indent by the layout cache, the one place a line is laid out, with a cache of its own for the
// paper's resolution, and painted as the pane paints them (lineRenderer.h), tree and all. A page
// may break within a wrapped line, between its rows.
//
// The work goes a slice at a time, so that whoever drives it (the window's thread) is never held
// up for longer than a slice: first every line is laid out to count the pages, then the pages are
// painted. Once counted, any one page can also be painted on its own onto another painter, as a
// preview shows the pages in sight; the device's own pages and those are painted by the same code.
class TListingPrinter {
 public:
  // `heading`: the folder's path as shown. `font`: the regular one; lines in bold take it bold.
  TListingPrinter(TLineSnapshot lines, QString heading, const QFont& font,
                  QPagedPaintDevice& device);
  ~TListingPrinter();
  TListingPrinter(const TListingPrinter&) = delete;
  TListingPrinter& operator=(const TListingPrinter&) = delete;

  // Counts pages for about `budget`; true once every line has its place.
  bool Paginate(std::chrono::milliseconds budget);
  std::size_t LinesPaginated() const { return nextLine_; }
  std::size_t LineCount() const { return lines_.Count(); }
  // The pages, once Paginate is done.
  int PageCount() const { return static_cast<int>(pages_.size()); }
  // The whole sheet in the device's units, where the painted area starts at (0, 0): the margins
  // lie outside that area.
  QRectF Sheet() const;
  // Paints page `page` (from 0, once Paginate is done) onto `painter` as on the device: in the
  // device's units, the painted area at (0, 0); the painter's transform scales it. The text is
  // laid out for the device whatever the painter paints on, so that the page is the printed one.
  void PaintPage(int page, QPainter& painter);

  // Paints for about `budget`, from the first page on, and never past the page it hands to the
  // device; true once the last page is painted and the device let go, or the device failed
  // (Failed then says so).
  bool Paint(std::chrono::milliseconds budget);
  int PagesPainted() const { return page_; }
  // The pages the device has been handed so far, the one being painted included.
  int PagesBegun() const { return painter_ ? std::min(page_ + 1, PageCount()) : page_; }
  bool Failed() const { return failed_; }
  // Ends painting before the last page; what the device does with the pages so far is its own:
  // a printer that is to drop them must be told so (QPrinter::abort) first.
  void Abandon();

  // Paginate and Paint at once, holding up the caller until the device has every page.
  void PrintAll();

 private:
  struct TPlace {
    std::size_t line;
    int row;
  };

  using TDeadline = std::chrono::steady_clock::time_point;

  void PaintHeader(QPainter& painter, int page);
  void DrawText(QPainter& painter, const QString& text, const QFont& font, QPointF baseline);
  bool PaintRows(QPainter& painter, int page, TPlace& at, qreal& y, TDeadline until);
  bool EndPainting();

  TLineSnapshot lines_;
  QString heading_;
  QPagedPaintDevice& device_;
  TLayoutCache layout_;
  QFont headerFont_;
  qreal headerHeight_ = 0;
  qreal bodyHeight_ = 0;

  std::vector<TPlace> pages_;  // where each page starts
  std::size_t nextLine_ = 0;   // the next line to paginate
  qreal pageUsed_ = 0;         // of the body of the page being counted

  std::unique_ptr<QPainter> painter_;
  int page_ = 0;  // pages painted, and the one being painted
  bool headerPainted_ = false;
  TPlace next_{0, 0};  // the next row to paint on the device
  qreal y_ = 0;        // where it goes, below the header
  bool failed_ = false;
};
