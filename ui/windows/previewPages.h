// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
#pragma once

#include <QAbstractScrollArea>
#include <QImage>
#include <QRectF>
#include <QTimer>
#include <map>
#include <utility>

class TListingPrinter;

// The pages of a print on screen, one under the other on a grey ground, as wide as the view until
// zoomed. Only what is in sight is painted, in strips of a bounded size whatever the zoom, each
// once for a zoom and then kept while it stays near the view; a paint that has spent its time on
// some leaves the rest blank for the next turn of the event loop. A listing of a thousand pages
// opens as soon as one of a page, and a page zoomed large costs no more at a time than one seen
// whole.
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
  // Whether the last paint showed all that is in sight, nothing left blank for later; false until
  // the view is painted again after a scroll or a zoom.
  bool InSightPainted() const { return inSightPainted_; }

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
  // A page's strips: their height, and strip `strip` of page `page` in the viewport's coordinates.
  int StripHeight() const;
  QRect StripRect(int page, int strip) const;
  QImage Painted(int page, int strip) const;

  TListingPrinter* pages_ = nullptr;
  QRectF sheet_;  // the sheet in the device's units
  qreal scale_ = 1;
  bool fitWidth_ = true;
  int current_ = 0;
  bool turning_ = false;  // a page turn scrolls: the page turned to stays current
  std::map<std::pair<int, int>, QImage> painted_;  // by page and strip
  bool inSightPainted_ = false;
  QTimer more_;  // paints what a paint left blank
};
