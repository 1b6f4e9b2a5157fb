// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
#pragma once

#include <QFont>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QTextLayout>
#include <cstddef>
#include <list>
#include <memory>
#include <unordered_map>
#include <vector>

#include "caretMoves.h"
#include "lineStore.h"
#include "shownLines.h"
#include "textSelection.h"
#include "treeConnectors.h"

class QPaintDevice;

// How the listing's lines are laid out, and the layouts made so far: the one place that lays out
// a line. A line wraps at the width of the text area, and its rows after the first hang under the
// start of the entry's name, so that no part of a wrapped line reads as an entry of its own; the
// first row always holds the tree and the entry's mark and number. The pane draws, hit-tests and
// moves its caret through this; a printed listing is laid out by the same code, with a cache of
// its own for its paper and fonts. Either paints what is laid out with PaintLine (lineRenderer.h).
//
// The listing's tree in a line (TreeShape) is laid out in the regular font whatever the line's
// weight, so that its cells lie where those of the lines above and below do, and it has no ink of
// its own: the renderer draws it.
//
// A line's layout depends on its text and attributes, the fonts and the width alone, never on
// other lines: lines appended leave every layout standing, and a view that they fill to its foot
// stays as it is. New fonts, a new width or the lines cleared drop them all. The layouts of the
// lines asked for last are kept, so that scrolling by a line, or the caret moving a page, lays out
// only what comes into sight: kKeptLines of them, and fewer when they are long, at most
// kKeptUnits UTF-16 units in all, since a line deep in a tree can be tens of thousands of units
// long and its layout a megabyte. A view keeps its own lines laid out whatever their length.
//
// Coordinates are those of the surface the area lies on (the pane's viewport).
class TLayoutCache final : public TRowMap {
 public:
  static constexpr std::size_t kKeptLines = 1024;
  static constexpr std::size_t kKeptUnits = std::size_t{1} << 16;

  // How the tree is drawn at these fonts: the thickness of its strokes, and how far above a row's
  // baseline its arms reach out, the middle of the regular font's ascent and descent.
  struct TTreePen {
    qreal stroke = 1;
    qreal armRise = 0;
  };

  // A line laid out: its rows from y 0 down, x from the area's left edge; `height` is theirs.
  struct TLaidOut {
    TLaidOut(const QString& text, const QFont& font, const QPaintDevice* device)
        : layout(text, font, device) {}
    QTextLayout layout;
    qreal height = 0;
    TTreeShape tree;
    TTreePen treePen;
  };

  // A line of a view, its first row at `top`.
  struct TViewLine {
    std::size_t line;
    qreal top;
    std::shared_ptr<const TLaidOut> laidOut;
    const QTextLayout& Layout() const { return laidOut->layout; }
    qreal Bottom() const { return top + laidOut->height; }
  };

  // `device` is what the text is measured for; none for the screen.
  explicit TLayoutCache(const TLineView& lines, const QPaintDevice* device = nullptr);

  void SetFonts(const QFont& regular, const QFont& bold);
  const QFont& Font(bool bold) const { return bold ? bold_ : regular_; }
  // The text area: rows are as wide as it, and a view runs from its top to its foot.
  void SetArea(const QRectF& area);
  const QRectF& Area() const { return area_; }
  // The lines were cleared: nothing laid out stands.
  void Reset();
  // Which lines are shown; every line without it. A view and the steps go through those alone.
  void SetShown(const TShownLines* shown) { shown_ = shown; }
  // Other lines are shown now: the view is made again.
  void ShownChanged() { DropView(); }

  // Line `line` laid out; the reference holds until the cache is next asked for a layout.
  const TLaidOut& Line(std::size_t line) { return *LaidOut(line); }
  const QTextLayout& Layout(std::size_t line) { return LaidOut(line)->layout; }
  qreal Height(std::size_t line) { return LaidOut(line)->height; }

  // The lines that the area shows from line `first` down to its foot (the last may reach past
  // it). Laid out again only when `first`, the area or the fonts changed, or when lines came in
  // below a view that did not reach the foot.
  const std::vector<TViewLine>& View(std::size_t first);
  // Whether the view from `first`, as last made, reaches the foot, so that lines appended change
  // nothing in it.
  bool ViewFills(std::size_t first) const;
  // The first line from which `line` still fits above the foot: `line` itself when not even it
  // does. From there, the view ends with `line`.
  std::size_t FirstFitting(std::size_t line);

  // The position under `point` in the view from `first`: above the view, the start of its first
  // line; below it, the end of its last.
  TTextPosition PositionAt(std::size_t first, QPointF point);
  // Where the character at `position` is drawn in the view from `first`, a caret's width at a
  // line's end; empty when its line is not in the view.
  QRectF CharacterRect(std::size_t first, TTextPosition position);

  std::optional<std::size_t> LineAfter(std::size_t line) override;
  std::optional<std::size_t> LineBefore(std::size_t line) override;
  qreal X(TTextPosition at) override;
  TTextPosition RowsAway(TTextPosition from, int rows, qreal x) override;
  TTextPosition RowEdge(TTextPosition from, bool end) override;

 private:
  struct TKept {
    std::size_t line;
    std::shared_ptr<const TLaidOut> laidOut;
  };

  const std::shared_ptr<const TLaidOut>& LaidOut(std::size_t line);
  std::shared_ptr<const TLaidOut> LayOut(std::size_t line) const;
  void Drop();
  void DropView() { viewValid_ = false; }

  const TLineView& lines_;
  const TShownLines* shown_ = nullptr;
  const QPaintDevice* device_;
  QFont regular_;
  QFont bold_;
  TTreePen treePen_;
  QRectF area_;

  std::list<TKept> kept_;  // the line asked for last first
  std::unordered_map<std::size_t, std::list<TKept>::iterator> keptByLine_;
  std::size_t keptUnits_ = 0;

  std::vector<TViewLine> view_;
  bool viewValid_ = false;
  std::size_t viewFirst_ = 0;
  std::size_t viewLineCount_ = 0;  // the lines there were when it was made
  bool viewFills_ = false;
};
