// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
#include "layoutCache.h"

#include <QFontMetricsF>
#include <QTextOption>
#include <algorithm>
#include <cmath>

#include "outputDirTree.h"
#include "utf8Text.h"

namespace {

// Where the rows after the first of a wrapped line begin: under the first character of the
// entry's name, just after "├(N)" or "├文件夹N：[", where the first row put it. Hung there, the
// rest of a long name reads as the rest of that name, with the marks and number standing out to
// its left, and a row that begins at the rules or with "├" is always a line of its own. The
// heading, which names no entry, hangs by the width of "├", off the left edge where the top
// level's entries begin. At most half the width, so that a line deep in the tree still has room
// to wrap into.
qreal HangingIndent(const QTextLine& first, int nameStart, const QFont& font,
                    const QPaintDevice* device, qreal width) {
  const qreal mark = QFontMetricsF(font, device).horizontalAdvance(QStringLiteral("├"));
  const qreal name = nameStart > 0 ? first.cursorToX(nameStart) : 0;
  return std::min(std::max(name, mark), width / 2);
}

std::size_t Units(const TLayoutCache::TLaidOut& laidOut) {
  return static_cast<std::size_t>(laidOut.layout.text().size());
}

}  // namespace

TLayoutCache::TLayoutCache(const TLineView& lines, const QPaintDevice* device)
    : lines_(lines), device_(device) {}

void TLayoutCache::SetFonts(const QFont& regular, const QFont& bold) {
  regular_ = regular;
  bold_ = bold;
  const QFontMetricsF metrics(regular_, device_);
  treePen_ = {metrics.lineWidth(), (metrics.ascent() - metrics.descent()) / 2};
  Drop();
}

void TLayoutCache::SetArea(const QRectF& area) {
  if (area == area_) return;
  if (area.width() != area_.width()) Drop();
  area_ = area;
  DropView();
}

void TLayoutCache::Reset() { Drop(); }

void TLayoutCache::Drop() {
  kept_.clear();
  keptByLine_.clear();
  keptUnits_ = 0;
  view_.clear();
  DropView();
}

std::shared_ptr<const TLayoutCache::TLaidOut> TLayoutCache::LayOut(std::size_t line) const {
  const std::string_view text = lines_.Text(line);
  const QFont& font = Font(lines_.Attributes(line).bold);
  auto laidOut = std::make_shared<TLaidOut>(Utf8String(text), font, device_);
  laidOut->tree = TreeShape(text);
  laidOut->treePen = treePen_;
  QTextLayout& layout = laidOut->layout;
  if (laidOut->tree.end > 0) {
    QTextLayout::FormatRange tree;
    tree.start = 0;
    tree.length = laidOut->tree.end;
    tree.format.setFontWeight(QFont::Normal);
    tree.format.setForeground(Qt::transparent);
    layout.setFormats({tree});
  }
  layout.setCacheEnabled(true);
  // The first row keeps the tree and the entry's mark and number, up to the name: a break at the
  // spaces of the indent would put them under the rows above. Where the name's first word does
  // not fit beside them, the line breaks anywhere instead, within that word.
  const std::size_t nameBytes = kestrova::NameStart(text);
  const int nameStart = static_cast<int>(ColumnOfByteOffset(text, nameBytes));
  const int keep = std::max(nameStart, laidOut->tree.end);
  const qreal width = std::max<qreal>(1, area_.width());
  qreal height = 0;
  for (const auto wrap : {QTextOption::WrapAtWordBoundaryOrAnywhere, QTextOption::WrapAnywhere}) {
    QTextOption option;
    option.setWrapMode(wrap);
    // Every line runs left to right, whatever script its name is in: left to itself, Qt takes
    // the direction from the first letter, and a line whose name is Hebrew or Arabic would put
    // its tree on the right. A name keeps its own direction inside.
    option.setTextDirection(Qt::LeftToRight);
    layout.setTextOption(option);
    qreal indent = 0;  // worked out only for the lines that wrap, few in a listing
    height = 0;
    layout.beginLayout();
    for (QTextLine row = layout.createLine(); row.isValid(); row = layout.createLine()) {
      if (row.lineNumber() == 1) {
        indent = HangingIndent(layout.lineAt(0), nameStart, font, device_, width);
      }
      row.setLineWidth(width - indent);
      row.setPosition({indent, height});
      height += row.height();
    }
    layout.endLayout();
    if (layout.lineCount() < 2 || layout.lineAt(0).textLength() >= keep) break;
  }
  laidOut->height = height;
  return laidOut;
}

const std::shared_ptr<const TLayoutCache::TLaidOut>& TLayoutCache::LaidOut(std::size_t line) {
  if (const auto found = keptByLine_.find(line); found != keptByLine_.end()) {
    kept_.splice(kept_.begin(), kept_, found->second);
    return kept_.front().laidOut;
  }
  kept_.push_front({line, LayOut(line)});
  keptByLine_.emplace(line, kept_.begin());
  keptUnits_ += Units(*kept_.front().laidOut);
  while (kept_.size() > 1 && (kept_.size() > kKeptLines || keptUnits_ > kKeptUnits)) {
    keptUnits_ -= Units(*kept_.back().laidOut);
    keptByLine_.erase(kept_.back().line);
    kept_.pop_back();
  }
  return kept_.front().laidOut;
}

const std::vector<TLayoutCache::TViewLine>& TLayoutCache::View(std::size_t first) {
  if (viewValid_ && viewFirst_ == first && (viewFills_ || viewLineCount_ == lines_.Count())) {
    return view_;
  }
  view_.clear();
  qreal top = area_.top();
  const qreal foot = area_.bottom();
  for (std::optional<std::size_t> line = first < lines_.Count() ? std::optional(first)
                                                                : std::nullopt;
       line && top < foot; line = LineAfter(*line)) {
    const auto& laidOut = LaidOut(*line);
    view_.push_back({*line, top, laidOut});
    top += laidOut->height;
  }
  viewValid_ = true;
  viewFirst_ = first;
  viewLineCount_ = lines_.Count();
  viewFills_ = !view_.empty() && top >= foot;
  return view_;
}

bool TLayoutCache::ViewFills(std::size_t first) const {
  return viewValid_ && viewFirst_ == first && viewFills_;
}

std::size_t TLayoutCache::FirstFitting(std::size_t line) {
  std::size_t first = line;
  qreal used = area_.top();
  for (std::optional<std::size_t> at = line; at; at = LineBefore(*at)) {
    const qreal height = Height(*at);
    if (used + height > area_.bottom() && *at < line) break;
    used += height;
    first = *at;
  }
  return first;
}

std::optional<std::size_t> TLayoutCache::LineAfter(std::size_t line) {
  if (shown_ != nullptr && !shown_->All()) return shown_->After(line);
  if (line + 1 >= lines_.Count()) return std::nullopt;
  return line + 1;
}

std::optional<std::size_t> TLayoutCache::LineBefore(std::size_t line) {
  if (shown_ != nullptr && !shown_->All()) return shown_->Before(line);
  if (line == 0 || lines_.Count() == 0) return std::nullopt;
  return std::min(line, lines_.Count()) - 1;
}

TTextPosition TLayoutCache::PositionAt(std::size_t first, QPointF point) {
  const std::vector<TViewLine>& view = View(first);
  if (view.empty()) return Clamped(lines_, {lines_.Count(), TTextPosition::kLineEnd});
  if (point.y() < view.front().top) return {view.front().line, 0};
  for (const TViewLine& shown : view) {
    const QTextLayout& layout = shown.Layout();
    for (int i = 0; i < layout.lineCount(); ++i) {
      const QTextLine row = layout.lineAt(i);
      if (point.y() < shown.top + row.y() + row.height()) {
        return {shown.line, row.xToCursor(point.x() - area_.left())};
      }
    }
  }
  return Clamped(lines_, {view.back().line, TTextPosition::kLineEnd});
}

QRectF TLayoutCache::CharacterRect(std::size_t first, TTextPosition position) {
  for (const TViewLine& shown : View(first)) {
    if (shown.line != position.line) continue;
    const QTextLayout& layout = shown.Layout();
    const int length = static_cast<int>(layout.text().size());
    const int column = std::clamp(position.column, 0, length);
    const QTextLine row = layout.lineForTextPosition(column);
    if (!row.isValid()) return {};
    const qreal left = row.cursorToX(column);
    const qreal right = column < length ? row.cursorToX(column + 1) : left + 1;
    return {area_.left() + std::min(left, right), shown.top + row.y(),
            std::max<qreal>(1, std::abs(right - left)), row.height()};
  }
  return {};
}

qreal TLayoutCache::X(TTextPosition at) {
  const QTextLine row = Layout(at.line).lineForTextPosition(at.column);
  return row.isValid() ? row.cursorToX(at.column) : 0;
}

TTextPosition TLayoutCache::RowsAway(TTextPosition from, int rows, qreal x) {
  if (lines_.Count() == 0) return {};
  from = Clamped(lines_, from);
  std::size_t line = from.line;
  const QTextLayout* layout = &Layout(line);
  int row = std::max(0, layout->lineForTextPosition(from.column).lineNumber()) + rows;
  for (auto previous = LineBefore(line); row < 0 && previous; previous = LineBefore(line)) {
    line = *previous;
    layout = &Layout(line);
    row += layout->lineCount();
  }
  for (auto next = LineAfter(line); row >= layout->lineCount() && next; next = LineAfter(line)) {
    row -= layout->lineCount();
    line = *next;
    layout = &Layout(line);
  }
  if (row < 0) return {line, 0};
  if (row >= layout->lineCount()) return {line, LineLength(lines_, line)};
  return {line, layout->lineAt(row).xToCursor(x)};
}

TTextPosition TLayoutCache::RowEdge(TTextPosition from, bool end) {
  from = Clamped(lines_, from);
  const QTextLayout& layout = Layout(from.line);
  const QTextLine row = layout.lineForTextPosition(from.column);
  if (!row.isValid()) return from;
  if (!end) return {from.line, row.textStart()};
  int stop = row.textStart() + row.textLength();
  // A wrapped row ends in the space it broke at; the caret goes before it, not onto the next row.
  if (row.lineNumber() + 1 < layout.lineCount() && stop > row.textStart() &&
      layout.text().at(stop - 1).isSpace()) {
    --stop;
  }
  return {from.line, stop};
}
