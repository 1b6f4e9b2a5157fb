// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
#pragma once

#include <QAbstractScrollArea>
#include <QImage>
#include <QRectF>
#include <QTimer>
#include <map>

class TListingPrinter;

// The pages of a print on screen, one under the other on a grey ground, as wide as the view until
// zoomed. Only the pages in sight are painted, each once for a zoom and then kept while it stays
// near the view, and a paint that has spent its time on some leaves the rest blank for the next
// turn of the event loop: a listing of a thousand pages opens as soon as one of a page.
//
// The current page is the one that shows most (the first of those that show as much), or the one
// last turned to. The wheel and the arrows scroll; Ctrl with the wheel zooms. Whoever holds the
// view gives the keys that turn pages.
class TPreviewPages final : public QAbstractScrollArea {
  Q_OBJECT

 public:
  explicit TPreviewPages(QWidget* parent = nullptr);

  // The pages to show, paginated; `pages` must outlive this view, or the next call.
  void SetPages(TListingPrinter& pages);
  int PageCount() const;
  // From 0.
  int CurrentPage() const { return current_; }
  // Scrolls page `page` to the top of the view, as far as the scrolling goes.
  void ShowPage(int page);
  void NextPage() { ShowPage(current_ + 1); }
  void PreviousPage() { ShowPage(current_ - 1); }

  void ZoomIn();
  void ZoomOut();
  void FitWidth();
  // Screen pixels to the device's unit.
  qreal Scale() const { return scale_; }
  // The pages painted and kept, for the current zoom.
  int PagesPainted() const { return static_cast<int>(painted_.size()); }

 Q_SIGNALS:
  void CurrentPageChanged(int page);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  QSize PageSize() const;
  // Page `page` in the viewport's coordinates.
  QRect PageRect(int page) const;
  // The pages that the viewport shows, first and last; first > last when none.
  std::pair<int, int> PagesInView() const;
  void SetScale(qreal scale);
  // After a resize: the width fitted again, when it is to be.
  void Relayout();
  void UpdateScrollBars();
  void SetCurrent(int page);
  QImage Painted(int page) const;

  TListingPrinter* pages_ = nullptr;
  QRectF sheet_;  // the sheet in the device's units
  qreal scale_ = 1;
  bool fitWidth_ = true;
  int current_ = 0;
  bool turning_ = false;  // a page turn scrolls: the page turned to stays current
  std::map<int, QImage> painted_;
  QTimer more_;  // paints the pages a paint left blank
};
