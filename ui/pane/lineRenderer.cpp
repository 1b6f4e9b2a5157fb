// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
#include "lineRenderer.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QTextLine>
#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Edges on the device's pixels, for a painter whose transform only scales and moves, as the
// pane's, the preview's and a printer's do; under any other, coordinates are taken as they are.
// Two rows that share an edge in the layout share it on the device, so no pixel is left between
// them nor painted twice, at any scale; antialiasing would leave a faint seam there instead.
class TPixelGrid {
 public:
  explicit TPixelGrid(const QPainter& painter) : device_(painter.deviceTransform()) {
    snaps_ = device_.type() <= QTransform::TxScale && device_.m11() > 0 && device_.m22() > 0;
  }

  qreal X(qreal x) const { return Snapped(x, device_.m11(), device_.dx()); }
  qreal Y(qreal y) const { return Snapped(y, device_.m22(), device_.dy()); }
  // A stroke `width` wide about `centre`, and at least a pixel wide: its two edges.
  std::pair<qreal, qreal> StrokeX(qreal centre, qreal width) const {
    return Stroke(centre, width, device_.m11(), device_.dx());
  }
  std::pair<qreal, qreal> StrokeY(qreal centre, qreal width) const {
    return Stroke(centre, width, device_.m22(), device_.dy());
  }

 private:
  qreal Snapped(qreal at, qreal scale, qreal shift) const {
    return snaps_ ? (std::round(at * scale + shift) - shift) / scale : at;
  }
  std::pair<qreal, qreal> Stroke(qreal centre, qreal width, qreal scale, qreal shift) const {
    if (!snaps_) return {centre - width / 2, centre + width / 2};
    const qreal pixels = std::max<qreal>(1, std::round(width * scale));
    const qreal first = std::round(centre * scale + shift - pixels / 2);
    return {(first - shift) / scale, (first + pixels - shift) / scale};
  }

  QTransform device_;
  bool snaps_ = false;
};

bool Within(int row, TRowSpan rows) { return row >= rows.first && row < rows.end; }

QColor Colour(kestrova::TColor color) { return QColor(color.red, color.green, color.blue); }

// The highlights' backgrounds over the tree, which the layout does not paint there: the tree's
// characters stay out of the highlights it draws, which would give them their ink back.
void PaintTreeBackgrounds(QPainter& painter, const TLayoutCache::TLaidOut& line, QPointF origin,
                          const QList<QTextLayout::FormatRange>& highlights, TRowSpan rows) {
  const QTextLayout& layout = line.layout;
  for (const QTextLayout::FormatRange& highlight : highlights) {
    if (highlight.format.background().style() == Qt::NoBrush) continue;
    const int from = highlight.start;
    const int to = std::min(highlight.start + highlight.length, line.tree.end);
    for (int number = rows.first; number < rows.end && from < to; ++number) {
      const QTextLine row = layout.lineAt(number);
      const int start = std::max(from, row.textStart());
      const int end = std::min(to, row.textStart() + row.textLength());
      if (start >= end) continue;
      const qreal a = row.cursorToX(start);
      const qreal b = row.cursorToX(end);
      QRectF area(origin.x() + std::min(a, b), origin.y() + row.y(), std::abs(b - a), row.height());
      area.setBottom(std::ceil(area.bottom()));  // as the layout's own highlights end
      painter.fillRect(area, highlight.format.background());
    }
  }
}

// The ink of the tree's character at `column`: the last highlight's text colour over it, if any.
QColor TreeInk(int column, QColor ink, const QList<QTextLayout::FormatRange>& highlights) {
  for (const QTextLayout::FormatRange& highlight : highlights) {
    if (column >= highlight.start && column < highlight.start + highlight.length &&
        highlight.format.foreground().style() != Qt::NoBrush) {
      ink = highlight.format.foreground().color();
    }
  }
  return ink;
}

void PaintTree(QPainter& painter, const TLayoutCache::TLaidOut& line, QPointF origin, QColor ink,
               const QList<QTextLayout::FormatRange>& highlights, TRowSpan rows) {
  const QTextLayout& layout = line.layout;
  const TLayoutCache::TTreePen& pen = line.treePen;
  const TPixelGrid grid(painter);
  const auto fill = [&painter](qreal left, qreal top, qreal right, qreal bottom, QColor colour) {
    painter.fillRect(QRectF(QPointF(left, top), QPointF(right, bottom)), colour);
  };
  for (const TConnector& connector : line.tree.connectors) {
    const QTextLine row = layout.lineForTextPosition(connector.column);
    if (!row.isValid()) continue;
    const qreal a = origin.x() + row.cursorToX(connector.column);
    const qreal b = origin.x() + row.cursorToX(connector.column + 1);
    const qreal cellLeft = std::min(a, b);
    const qreal cellRight = std::max(a, b);
    const auto [left, right] = grid.StrokeX((cellLeft + cellRight) / 2, pen.stroke);
    const bool through =
        connector.kind == TConnectorKind::kRule || connector.kind == TConnectorKind::kBranch;
    // The folders' rules go on down beside the rows that hang under the name.
    for (int number = std::max(row.lineNumber() + 1, rows.first); through && number < rows.end;
         ++number) {
      const QTextLine below = layout.lineAt(number);
      if (right > origin.x() + below.x()) break;
      fill(left, grid.Y(origin.y() + below.y()), right,
           grid.Y(origin.y() + below.y() + below.height()), ink);
    }
    if (!Within(row.lineNumber(), rows)) continue;
    const QColor colour = TreeInk(connector.column, ink, highlights);
    const qreal top = grid.Y(origin.y() + row.y());
    const qreal bottom = grid.Y(origin.y() + row.y() + row.height());
    const auto [armTop, armBottom] =
        grid.StrokeY(origin.y() + row.y() + row.ascent() - pen.armRise, pen.stroke);
    const qreal end = grid.X(cellRight);
    switch (connector.kind) {
      case TConnectorKind::kRule:
        fill(left, top, right, bottom, colour);
        break;
      case TConnectorKind::kBranch:
        fill(left, top, right, bottom, colour);
        fill(right, armTop, end, armBottom, colour);
        break;
      case TConnectorKind::kCorner:
        fill(left, top, right, armBottom, colour);
        fill(right, armTop, end, armBottom, colour);
        break;
      case TConnectorKind::kBlock:
        fill(grid.X(cellLeft), top, end, bottom, colour);
        break;
    }
  }
}

// Each row of a wrapped line after its first starts with a mark, a hook that points at the text,
// drawn in the hanging indent just left of it, as text editors mark a line that goes on: no row
// but the first can then be taken for a line of its own. It is no character: a copy gives the
// line unbroken.
void PaintContinuationMarks(QPainter& painter, const TLayoutCache::TLaidOut& line, QPointF origin,
                            QColor ink, TRowSpan rows) {
  const QTextLayout& layout = line.layout;
  QColor faint = ink;
  faint.setAlphaF(0.6);
  QPen pen(faint, line.treePen.stroke);
  pen.setCapStyle(Qt::FlatCap);
  pen.setJoinStyle(Qt::MiterJoin);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  for (int number = std::max(rows.first, 1); number < rows.end; ++number) {
    const QTextLine row = layout.lineAt(number);
    const qreal size = std::min(row.height() * 0.45, row.x() / 1.3);
    if (size <= 0) continue;
    painter.setRenderHint(QPainter::Antialiasing, true);
    const qreal right = origin.x() + row.x() - size * 0.3;
    const qreal left = right - size;
    const qreal middle = origin.y() + row.y() + row.ascent() - line.treePen.armRise;
    const qreal head = size * 0.35;
    QPainterPath hook(QPointF(left, middle - size * 0.6));
    hook.lineTo(left, middle);
    hook.lineTo(right, middle);
    hook.moveTo(right - head, middle - head);
    hook.lineTo(right, middle);
    hook.lineTo(right - head, middle + head);
    painter.drawPath(hook);
  }
}

}  // namespace

void PaintLine(QPainter& painter, const TLayoutCache::TLaidOut& line, kestrova::TColor color,
               QPointF origin, const QList<QTextLayout::FormatRange>& highlights) {
  const TRowSpan rows{0, line.layout.lineCount()};
  const QColor ink = Colour(color);
  painter.save();
  PaintTreeBackgrounds(painter, line, origin, highlights, rows);
  QList<QTextLayout::FormatRange> text;
  for (QTextLayout::FormatRange highlight : highlights) {
    const int end = highlight.start + highlight.length;
    highlight.start = std::max(highlight.start, line.tree.end);
    highlight.length = end - highlight.start;
    if (highlight.length > 0) text.append(highlight);
  }
  painter.setPen(ink);
  line.layout.draw(&painter, origin, text);
  PaintContinuationMarks(painter, line, origin, ink, rows);
  painter.setRenderHint(QPainter::Antialiasing, false);
  PaintTree(painter, line, origin, ink, highlights, rows);
  painter.restore();
}

void PaintLineRows(QPainter& painter, const TLayoutCache::TLaidOut& line, kestrova::TColor color,
                   QPointF origin, TRowSpan rows) {
  rows.first = std::max(rows.first, 0);
  rows.end = std::min(rows.end, line.layout.lineCount());
  const QColor ink = Colour(color);
  painter.save();
  painter.setPen(ink);
  for (int row = rows.first; row < rows.end; ++row) line.layout.lineAt(row).draw(&painter, origin);
  PaintContinuationMarks(painter, line, origin, ink, rows);
  painter.setRenderHint(QPainter::Antialiasing, false);
  PaintTree(painter, line, origin, ink, {}, rows);
  painter.restore();
}

QRectF FoldMarkerRect(const TLayoutCache::TLaidOut& line, QPointF origin) {
  const QTextLayout& layout = line.layout;
  if (layout.lineCount() == 0) return {};
  for (const TConnector& connector : line.tree.connectors) {
    if (connector.kind != TConnectorKind::kBranch) continue;
    const QTextLine row = layout.lineAt(0);
    const qreal left = row.cursorToX(connector.column);
    const qreal right = row.cursorToX(connector.column + 1);
    const qreal size = std::max({right - left, row.height() * 0.6, 7.0});
    const QPointF middle(origin.x() + (left + right) / 2,
                         origin.y() + row.y() + row.ascent() - line.treePen.armRise);
    return {middle.x() - size / 2, middle.y() - size / 2, size, size};
  }
  return {};
}

void PaintFoldMarker(QPainter& painter, const TLayoutCache::TLaidOut& line, QPointF origin,
                     bool folded) {
  const QRectF box = FoldMarkerRect(line, origin);
  if (box.isEmpty()) return;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  const QRectF inner = box.adjusted(0.5, 0.5, -0.5, -0.5);
  painter.setPen(QPen(QColor(0x40, 0x40, 0x40), 1));
  painter.setBrush(QColor(255, 255, 255));
  painter.drawRect(inner);
  const qreal reach = std::max<qreal>(1.5, box.width() * 0.28);
  const QPointF centre = box.center();
  painter.drawLine(QPointF(centre.x() - reach, centre.y()),
                   QPointF(centre.x() + reach, centre.y()));
  if (folded) {
    painter.drawLine(QPointF(centre.x(), centre.y() - reach),
                     QPointF(centre.x(), centre.y() + reach));
  }
  painter.restore();
}

void PaintFoldNote(QPainter& painter, const TLayoutCache::TLaidOut& line, QPointF origin,
                   const QString& note) {
  const QTextLayout& layout = line.layout;
  if (layout.lineCount() == 0) return;
  const QTextLine last = layout.lineAt(layout.lineCount() - 1);
  // The note's full-width bracket keeps it apart from the name without a space of its own.
  const qreal x = origin.x() + last.x() + last.naturalTextWidth();
  QFont font = layout.font();
  font.setBold(false);
  painter.save();
  painter.setFont(font);
  painter.setPen(QColor(0x5F, 0x5F, 0x5F));  // 6.4:1 on the white paper
  painter.drawText(QPointF(x, origin.y() + last.y() + last.ascent()), note);
  painter.restore();
}
