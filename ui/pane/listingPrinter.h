// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
#pragma once

#include <QElapsedTimer>
#include <QFont>
#include <QPainter>
#include <QString>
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
// paper's resolution. A page may break within a wrapped line, between its rows.
//
// The work goes a slice at a time, so that whoever drives it (the window's thread) is never held
// up for longer than a slice: first every line is laid out to count the pages, then the pages are
// painted. PrintAll does both at once, for a preview, which asks for every page in one call.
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

  // Paints for about `budget`, from the first page on, and never past the page it hands to the
  // device; true once the last page is painted and the device let go, or the device failed
  // (Failed then says so).
  bool Paint(std::chrono::milliseconds budget);
  int PagesPainted() const { return page_; }
  bool Failed() const { return failed_; }
  // Ends painting before the last page; what the device does with the pages so far is its own.
  void Abandon();

  // Paginate and Paint at once.
  void PrintAll();

 private:
  struct TPlace {
    std::size_t line;
    int row;
  };

  void StartPage();
  void PaintHeader();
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
  TPlace next_{0, 0};
  qreal y_ = 0;
  bool failed_ = false;
};
