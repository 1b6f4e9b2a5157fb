// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
#include "outputPane.h"

#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <climits>

#include "countText.h"
#include "findBar.h"
#include "lineRenderer.h"
#include "listingWriter.h"
#include "paneAccessible.h"
#include "utf8Text.h"

namespace {

constexpr qreal kMargin = 3;

// Paper: the listing's colours are chosen for a white page, so the page stays white whatever the
// desktop's scheme. The selection is dark enough for white text on it (6.4:1); matches of a find
// are marked in yellow under their own colours.
const QColor kPaper(255, 255, 255);
const QColor kInk(0, 0, 0);
const QColor kSelection(0x0B, 0x57, 0xD0);
const QColor kSelectedText(255, 255, 255);
const QColor kMatch(0xFF, 0xE4, 0x5C);
const QColor kFocusFrame(0x0B, 0x57, 0xD0);

constexpr qreal kMinPoints = 4;
constexpr qreal kMaxPoints = 72;

// While lines come in, the scroll bar and the view follow them this often, in milliseconds.
constexpr qint64 kRefreshEvery = 50;

}  // namespace

// A selection copies what it spans, folded lines too; while the find bar filters, the lines it
// shows, as they are seen, since those are what was chosen.
template <typename F>
auto TOutputPane::Copied(F&& copy) const {
  if (!shown_.Filtering()) return copy(clipboard_, Selection());
  const TTextRange selection = Selection();
  TLineStore kept;
  TTextRange range{{0, 0}, {0, 0}};
  std::optional<std::size_t> line = selection.from.line;
  if (!shown_.Shown(*line)) line = shown_.After(*line);
  if (line && *line == selection.from.line) range.from.column = selection.from.column;
  for (; line && *line <= selection.to.line; line = shown_.After(*line)) {
    kept.Append(lines_.Text(*line), lines_.Attributes(*line));
    range.to = {kept.Count() - 1,
                *line == selection.to.line ? selection.to.column : TTextPosition::kLineEnd};
  }
  if (kept.Count() == 0) kept.Append({}, {});
  return copy(TClipboardController(kept), range);
}

TOutputPane::TOutputPane(QWidget* parent)
    : QAbstractScrollArea(parent), findBar_(new TFindBar(this)), find_(lines_, spans_, *findBar_) {
  static const bool factoryInstalled = [] {
    QAccessible::installFactory(&PaneAccessibleFactory);
    return true;
  }();
  Q_UNUSED(factoryInstalled);
  setAccessibleName(QStringLiteral("输出内容"));

  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setFocusPolicy(Qt::StrongFocus);
  viewport()->setCursor(Qt::IBeamCursor);
  QPalette paper = viewport()->palette();
  for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    paper.setColor(group, QPalette::Base, kPaper);
    paper.setColor(group, QPalette::Window, kPaper);
    paper.setColor(group, QPalette::Text, kInk);
    paper.setColor(group, QPalette::Highlight, kSelection);
    paper.setColor(group, QPalette::HighlightedText, kSelectedText);
  }
  viewport()->setPalette(paper);
  viewport()->setBackgroundRole(QPalette::Base);
  viewport()->setAutoFillBackground(true);
  viewport()->setMouseTracking(true);  // for the fold marker under the pointer
  layout_.SetShown(&shown_);
  verticalScrollBar()->setSingleStep(1);
  horizontalScrollBar()->setRange(0, 0);  // lines wrap, so nothing is ever off to the side
  ApplyFonts();

  refreshTimer_.setSingleShot(true);
  connect(&refreshTimer_, &QTimer::timeout, this, &TOutputPane::Refresh);
  connect(&find_, &TFindController::Found, this, [this](TTextRange match) {
    if (!shown_.Filtering() && !shown_.Shown(match.from.line)) {
      const std::size_t top = FirstVisibleLine();
      shown_.Reveal(match.from.line);
      ShownChanged(top);
    }
    ScrollTo(match.to, true);
    SetSelection(match.from, match.to);
  });
  connect(&find_, &TFindController::Finished, this, &TOutputPane::FindFinished);
  connect(findBar_, &TFindBar::FindRequested, this, &TOutputPane::Find);
  // Find as you type: from where the current match starts, so that it grows with the text.
  connect(findBar_, &TFindBar::TextEdited, this, [this] {
    StartSearch(true, Selection().from);
    if (findBar_->Filter()) find_.StartFilter();
  });
  connect(findBar_, &TFindBar::FilterToggled, this, [this](bool filter) {
    if (filter) {
      find_.StartFilter();
    } else {
      find_.StopFilter();
    }
  });
  connect(findBar_, &TFindBar::FilterStopped, this, [this] { findBar_->SetFilter(false); });
  connect(&find_, &TFindController::FilterChanged, this, &TOutputPane::FilterChanged);
  connect(findBar_, &TFindBar::Closed, this, &TOutputPane::CloseFindBar);
}

TOutputPane::~TOutputPane() = default;

void TOutputPane::Clear() {
  find_.Stop();
  const bool filtering = find_.FilterLines() != nullptr;
  find_.StopFilter();
  lines_.Clear();
  spans_.Clear();
  shown_.Clear();
  hoverFolder_.reset();
  layout_.Reset();
  offsets_.Reset();
  anchor_ = caret_ = {};
  selecting_ = false;
  notices_.Cleared();
  verticalScrollBar()->setValue(0);
  // The empty pane shows at once; what comes next comes with the next refresh.
  viewport()->update();
  ScheduleRefresh();
  // A filter goes on with the new lines, from the first.
  if (filtering) find_.StartFilter();
}

void TOutputPane::AddLine(std::string_view text) {
  if (lines_.Count() >= lineCapacity_ || lines_.TextBytes() + text.size() > kTextCapacity) {
    throw kestrova::ELineInsertionError();
  }
  lines_.Append(text, current_);
  spans_.Add(text);
  // A folded folder still being written hides this line at once, before the view is next drawn.
  shown_.LinesAdded();
  ScheduleRefresh();
}

kestrova::TRecordedLine TOutputPane::Line(std::size_t line) const {
  const auto& attributes = lines_.Attributes(line);
  return {std::string(lines_.Text(line)), attributes.color, attributes.bold};
}

// A listing adds lines by the million: the view catches up when control is back in the event
// loop, and at most kRefreshEvery while the lines keep coming, not after every batch of them.
void TOutputPane::ScheduleRefresh() {
  if (refreshPending_) return;
  refreshPending_ = true;
  const qint64 since = sinceRefresh_.isValid() ? sinceRefresh_.elapsed() : kRefreshEvery;
  refreshTimer_.start(static_cast<int>(std::max<qint64>(0, kRefreshEvery - since)));
}

void TOutputPane::Refresh() {
  refreshPending_ = false;
  sinceRefresh_.start();
  shown_.LinesAdded();
  find_.LinesAdded();
  UpdateScrollBar();
  // Lines are only ever appended: once the lines in view fill it, new ones change nothing there.
  if (!Layout().ViewFills(FirstVisibleLine())) viewport()->update();
  AnnounceTextChange();
}

TLayoutCache& TOutputPane::Layout() {
  // Rows wrap at the viewport's width less a margin each side; a view starts a margin down.
  layout_.SetArea(
      QRectF(kMargin, kMargin, viewport()->width() - 2 * kMargin, viewport()->height() - kMargin));
  return layout_;
}

void TOutputPane::ApplyFonts() {
  const QFont designed = font();
  QFont regular = designed;
  if (zoom_ != 0 && designed.pointSizeF() > 0) {
    regular.setPointSizeF(std::clamp(designed.pointSizeF() + zoom_, kMinPoints, kMaxPoints));
  }
  QFont bold = regular;
  bold.setBold(true);
  layout_.SetFonts(regular, bold);
  UpdateScrollBar();
  viewport()->update();
}

void TOutputPane::ZoomBy(int points) {
  const qreal designed = font().pointSizeF();
  if (designed <= 0) return;
  const int zoom = std::clamp(zoom_ + points, static_cast<int>(kMinPoints - designed),
                              static_cast<int>(kMaxPoints - designed));
  if (zoom == zoom_) return;
  zoom_ = zoom;
  ApplyFonts();
}

void TOutputPane::ResetZoom() {
  if (zoom_ == 0) return;
  zoom_ = 0;
  ApplyFonts();
}

std::size_t TOutputPane::ScrollIndex() const {
  return static_cast<std::size_t>(std::max(0, verticalScrollBar()->value()));
}

std::size_t TOutputPane::FirstVisibleLine() const {
  if (shown_.All()) return ScrollIndex();
  return shown_.Count() == 0 ? 0 : shown_.LineAt(ScrollIndex());
}

// The scroll bar counts the lines shown. Its end shows the last of them at the foot of the pane.
void TOutputPane::UpdateScrollBar() {
  const bool all = shown_.All();
  const std::size_t count = all ? lines_.Count() : shown_.Count();
  std::size_t maximum = 0;
  if (count > 0) {
    const std::size_t last = all ? count - 1 : shown_.LineAt(count - 1);
    const std::size_t first = Layout().FirstFitting(last);
    maximum = all ? first : shown_.IndexOf(first);
  }
  verticalScrollBar()->setRange(0, static_cast<int>(maximum));
  verticalScrollBar()->setPageStep(std::max<int>(1, static_cast<int>(count - maximum)));
}

void TOutputPane::ScrollToEnd() {
  UpdateScrollBar();
  verticalScrollBar()->setValue(verticalScrollBar()->maximum());
  viewport()->update();
}

void TOutputPane::ScrollTo(TTextPosition position, bool centre) {
  if (lines_.Count() == 0 || (!shown_.All() && shown_.Count() == 0)) return;
  std::size_t line = std::min(position.line, lines_.Count() - 1);
  const auto indexOf = [this](std::size_t l) { return shown_.All() ? l : shown_.IndexOf(l); };
  if (!shown_.All() && !shown_.Shown(line)) line = shown_.LineAt(shown_.IndexOf(line));
  TLayoutCache& layout = Layout();
  // A line wholly in view needs no scrolling, nor does one at the top, as one taller than the
  // pane is when it is in view at all.
  const QRectF& area = layout.Area();
  for (const TLayoutCache::TViewLine& shown : layout.View(FirstVisibleLine())) {
    if (shown.line == line && (shown.Bottom() <= area.bottom() || shown.top <= area.top())) return;
  }
  QScrollBar* bar = verticalScrollBar();
  const std::size_t index = indexOf(line);
  std::size_t first = index;
  if (centre) {
    first = index - std::min<std::size_t>(index, static_cast<std::size_t>(bar->pageStep() / 2));
  } else if (line > FirstVisibleLine()) {
    first = indexOf(layout.FirstFitting(line));
  }
  bar->setValue(static_cast<int>(std::min<std::size_t>(first, INT_MAX)));
  viewport()->update();
}

QList<QTextLayout::FormatRange> TOutputPane::Formats(std::size_t line, const QString& text) const {
  QList<QTextLayout::FormatRange> formats;
  for (const TColumns match : find_.MatchesIn(text)) {
    QTextLayout::FormatRange marked;
    marked.start = match.start;
    marked.length = match.end - match.start;
    marked.format.setBackground(kMatch);
    formats.append(marked);
  }
  if (const auto part = ClipToLine(Selection(), line, static_cast<int>(text.size()))) {
    QTextLayout::FormatRange selected;
    selected.start = part->start;
    selected.length = part->end - part->start;
    selected.format.setBackground(kSelection);
    selected.format.setForeground(kSelectedText);
    formats.append(selected);
  }
  return formats;
}

void TOutputPane::paintEvent(QPaintEvent*) {
  QPainter painter(viewport());
  painter.fillRect(viewport()->rect(), kPaper);
  for (const TLayoutCache::TViewLine& shown : Layout().View(FirstVisibleLine())) {
    const QTextLayout& layout = shown.Layout();
    const QPointF at(kMargin, shown.top);
    PaintLine(painter, *shown.laidOut, lines_.Attributes(shown.line).color, at,
              Formats(shown.line, layout.text()));
    if (const std::size_t hidden = shown_.HiddenUnder(shown.line); hidden > 0) {
      PaintFoldMarker(painter, *shown.laidOut, at, true);
      PaintFoldNote(painter, *shown.laidOut, at,
                    QStringLiteral("（已折叠 %1 行）").arg(CountText(hidden)));
    } else if (hoverFolder_ == shown.line) {
      PaintFoldMarker(painter, *shown.laidOut, at, false);
    }
    if (shown.line == caret_.line && hasFocus() && caretShown_) {
      painter.setPen(kInk);
      layout.drawCursor(&painter, at, caret_.column, 1);
    }
  }
  if (hasFocus()) {
    painter.setPen(QPen(kFocusFrame, 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(viewport()->rect()).adjusted(1, 1, -1, -1));
  }
}

void TOutputPane::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  PlaceFindBar();
  UpdateScrollBar();
  viewport()->update();
}

void TOutputPane::scrollContentsBy(int, int) { viewport()->update(); }

void TOutputPane::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange) ApplyFonts();
  QAbstractScrollArea::changeEvent(event);
}

void TOutputPane::focusInEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusInEvent(event);
  RestartCaretBlink();
}

void TOutputPane::focusOutEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusOutEvent(event);
  caretBlink_.stop();
  viewport()->update();
}

void TOutputPane::RestartCaretBlink() {
  caretShown_ = true;
  const int flash = QApplication::cursorFlashTime();
  if (hasFocus() && flash > 0) {
    caretBlink_.start(flash / 2, this);
  } else {
    caretBlink_.stop();
  }
  viewport()->update();
}

void TOutputPane::timerEvent(QTimerEvent* event) {
  if (event->timerId() == caretBlink_.timerId()) {
    caretShown_ = !caretShown_;
    viewport()->update();
  } else if (event->timerId() == autoScroll_.timerId()) {
    // The button is held past an edge: scroll on, faster the further out the pointer is.
    const qreal y = lastMouse_.y();
    const qreal height = viewport()->height();
    const int step = y < 0 ? -1 - static_cast<int>(-y / 20)
                           : (y > height ? 1 + static_cast<int>((y - height) / 20) : 0);
    if (!selecting_ || step == 0) {
      autoScroll_.stop();
      return;
    }
    verticalScrollBar()->setValue(verticalScrollBar()->value() + step);
    DragTo(lastMouse_);
  } else {
    QAbstractScrollArea::timerEvent(event);
  }
}

TTextPosition TOutputPane::HitTest(QPointF point) {
  return Layout().PositionAt(FirstVisibleLine(), point);
}

QRect TOutputPane::CharacterRect(TTextPosition position) {
  return Layout().CharacterRect(FirstVisibleLine(), position).toAlignedRect();
}

void TOutputPane::SetSelection(TTextPosition anchor, TTextPosition caret) {
  anchor_ = Clamped(lines_, anchor);
  caret_ = Clamped(lines_, caret);
  preferredX_ = -1;
  ScrollTo(caret_);
  RestartCaretBlink();
  SelectionChanged(true);
}

void TOutputPane::MoveCaret(const TCaretMove& move) {
  if (move.scrollLines != 0) {
    verticalScrollBar()->setValue(verticalScrollBar()->value() + move.scrollLines);
  }
  anchor_ = move.state.anchor;
  caret_ = move.state.caret;
  preferredX_ = move.state.x;
  ScrollTo(caret_);
  RestartCaretBlink();
  SelectionChanged(true);
}

void TOutputPane::keyPressEvent(QKeyEvent* event) {
  const bool control = event->modifiers() & Qt::ControlModifier;
  const bool shift = event->modifiers() & Qt::ShiftModifier;
  if (event->matches(QKeySequence::Copy)) {
    Copy();
  } else if (event->matches(QKeySequence::SelectAll)) {
    SelectAll();
  } else if (event->matches(QKeySequence::Find)) {
    OpenFindBar();
  } else if (event->key() == Qt::Key_F3 && (event->modifiers() & ~Qt::ShiftModifier) == 0) {
    Find(!shift);
  } else if (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier) {
    // The keyboard's other way to the context menu, as the Menu key.
    const QPoint centre = viewport()->rect().center();
    QContextMenuEvent menu(QContextMenuEvent::Keyboard, centre, viewport()->mapToGlobal(centre));
    contextMenuEvent(&menu);
  } else if (event->key() == Qt::Key_Escape && findBar_->isVisible()) {
    findBar_->Close();
  } else if (control && (event->key() == Qt::Key_Equal || event->key() == Qt::Key_Plus)) {
    ZoomBy(1);
  } else if (control && event->key() == Qt::Key_Minus) {
    ZoomBy(-1);
  } else if (control && event->key() == Qt::Key_0) {
    ResetZoom();
  } else if (control &&
             (event->key() == Qt::Key_BracketLeft || event->key() == Qt::Key_BracketRight)) {
    const bool fold = event->key() == Qt::Key_BracketLeft;
    if (event->modifiers() & Qt::AltModifier) {
      SetAllFolded(fold);
    } else {
      SetFolded(caret_.line, fold);
    }
  } else if (const auto step = StepForKey(*event); step && lines_.Count() > 0) {
    MoveCaret(StepCaret(*step, {anchor_, caret_, preferredX_}, lines_, Layout(),
                        verticalScrollBar()->pageStep()));
  } else {
    QAbstractScrollArea::keyPressEvent(event);
  }
}

void TOutputPane::wheelEvent(QWheelEvent* event) {
  if (event->modifiers() & Qt::ControlModifier) {
    const int delta = event->angleDelta().y();
    if (delta != 0) ZoomBy(delta > 0 ? 1 : -1);
    event->accept();
    return;
  }
  QAbstractScrollArea::wheelEvent(event);
}

void TOutputPane::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QAbstractScrollArea::mousePressEvent(event);
  if (const auto folder = MarkerAt(event->position())) {
    SetFolded(*folder, shown_.HiddenUnder(*folder) == 0);
    return;
  }
  const TTextPosition at = Clamped(lines_, HitTest(event->position()));
  lastMouse_ = event->position();
  preferredX_ = -1;
  selecting_ = true;
  const bool tripleClick =
      sinceDoubleClick_.isValid() &&
      sinceDoubleClick_.elapsed() < QApplication::doubleClickInterval() &&
      (event->position() - doubleClickAt_).manhattanLength() < QApplication::startDragDistance();
  sinceDoubleClick_.invalidate();
  if (tripleClick && lines_.Count() > 0) {
    selectingLines_ = true;
    lineAnchor_ = at.line;
    anchor_ = {at.line, 0};
    caret_ = {at.line, LineLength(at.line)};
  } else {
    selectingLines_ = false;
    if (!(event->modifiers() & Qt::ShiftModifier)) anchor_ = at;
    caret_ = at;
  }
  RestartCaretBlink();
  SelectionChanged(true);
}

void TOutputPane::DragTo(QPointF point) {
  const TTextPosition at = Clamped(lines_, HitTest(point));
  if (selectingLines_) {
    if (at.line >= lineAnchor_) {
      anchor_ = {lineAnchor_, 0};
      caret_ = {at.line, LineLength(at.line)};
    } else {
      anchor_ = {lineAnchor_, LineLength(lineAnchor_)};
      caret_ = {at.line, 0};
    }
  } else {
    caret_ = at;
  }
  RestartCaretBlink();
  SelectionChanged(true);
}

void TOutputPane::mouseMoveEvent(QMouseEvent* event) {
  if (!selecting_) return UpdateHover(event->position());
  lastMouse_ = event->position();
  // Past the top or bottom edge the pane scrolls on by itself while the button is held, so that a
  // selection can reach any line without the mouse moving.
  const bool outside = lastMouse_.y() < 0 || lastMouse_.y() > viewport()->height();
  if (outside && !autoScroll_.isActive()) {
    autoScroll_.start(40, this);
  } else if (!outside) {
    autoScroll_.stop();
  }
  DragTo(lastMouse_);
}

void TOutputPane::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QAbstractScrollArea::mouseReleaseEvent(event);
  selecting_ = false;
  selectingLines_ = false;
  autoScroll_.stop();
  Copied([](const TClipboardController& clipboard, const TTextRange& range) {
    clipboard.SetPrimarySelection(range);
  });
}

void TOutputPane::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || lines_.Count() == 0) return;
  const TTextPosition at = Clamped(lines_, HitTest(event->position()));
  const TColumns word = WordAt(Utf8String(lines_.Text(at.line)), at.column);
  anchor_ = {at.line, word.start};
  caret_ = {at.line, word.end};
  selecting_ = false;
  sinceDoubleClick_.start();
  doubleClickAt_ = event->position();
  RestartCaretBlink();
  SelectionChanged(true);
  Copied([](const TClipboardController& clipboard, const TTextRange& range) {
    clipboard.SetPrimarySelection(range);
  });
}

// Each item shows the key that does the same, which the pane itself answers (keyPressEvent).
void TOutputPane::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  QAction* copy = menu.addAction(QStringLiteral("复制"));
  copy->setEnabled(HasSelection());
  connect(copy, &QAction::triggered, this, &TOutputPane::Copy);
  QAction* all = menu.addAction(QStringLiteral("全选"));
  all->setEnabled(lines_.Count() > 0);
  connect(all, &QAction::triggered, this, &TOutputPane::SelectAll);
  for (const auto& [item, keys] :
       {std::pair{copy, QKeySequence::Copy}, std::pair{all, QKeySequence::SelectAll}}) {
    item->setShortcut(keys);
    item->setShortcutVisibleInContextMenu(true);
  }
  // Folding, for the folder at the click; from the keyboard, at the caret.
  const std::size_t line = event->reason() == QContextMenuEvent::Mouse
                               ? Clamped(lines_, HitTest(event->pos())).line
                               : caret_.line;
  menu.addSeparator();
  const auto addFold = [&](const QString& text, QKeySequence keys, bool enabled, auto act) {
    QAction* item = menu.addAction(text);
    item->setEnabled(enabled && !shown_.Filtering() && lines_.Count() > 0);
    item->setShortcut(keys);
    item->setShortcutVisibleInContextMenu(true);
    connect(item, &QAction::triggered, this, act);
  };
  addFold(QStringLiteral("折叠"), QKeySequence(Qt::CTRL | Qt::Key_BracketLeft),
          FoldTarget(line, true).has_value(), [this, line] { SetFolded(line, true); });
  addFold(QStringLiteral("展开"), QKeySequence(Qt::CTRL | Qt::Key_BracketRight),
          FoldTarget(line, false).has_value(), [this, line] { SetFolded(line, false); });
  addFold(QStringLiteral("全部折叠"), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_BracketLeft),
          spans_.Spans().size() > 1, [this] { SetAllFolded(true); });
  addFold(QStringLiteral("全部展开"), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_BracketRight),
          shown_.AnyFolded(), [this] { SetAllFolded(false); });
  if (!contextActions_.isEmpty()) {
    menu.addSeparator();
    menu.addActions(contextActions_);
  }
  QPoint at = event->globalPos();
  if (event->reason() != QContextMenuEvent::Mouse) {
    const QRect caret = CharacterRect(caret_);
    if (!caret.isEmpty()) at = viewport()->mapToGlobal(caret.bottomLeft());
  }
  menu.exec(at);
}

void TOutputPane::SelectAll() {
  if (lines_.Count() == 0) return;
  const std::size_t last = Layout().LineBefore(lines_.Count()).value_or(0);
  anchor_ = {0, 0};
  caret_ = {last, LineLength(last)};
  SelectionChanged(true);
}

void TOutputPane::SelectionChanged(bool caretMoved) {
  viewport()->update();
  if (QAccessible::isActive()) NotifySelectionChanged(*this, caretMoved);
}

// Assistive technology reads the lines shown: a hidden line's position is its folder line's end.
std::size_t TOutputPane::OffsetOf(TTextPosition position) const {
  position = Clamped(lines_, position);
  if (shown_.All()) {
    return offsets_.OffsetOf(lines_, position.line) + static_cast<std::size_t>(position.column);
  }
  if (shown_.Count() == 0) return 0;
  if (!shown_.Shown(position.line)) {
    position =
        Clamped(lines_, {shown_.LineAt(shown_.IndexOf(position.line)), TTextPosition::kLineEnd});
  }
  return offsets_.OffsetOf(TShownText(lines_, shown_), shown_.IndexOf(position.line)) +
         static_cast<std::size_t>(position.column);
}

TTextPosition TOutputPane::PositionAtOffset(std::size_t offset) const {
  if (shown_.All()) return offsets_.PositionAt(lines_, offset);
  TTextPosition position = offsets_.PositionAt(TShownText(lines_, shown_), offset);
  position.line = shown_.LineAt(position.line);
  return position;
}

std::size_t TOutputPane::TextLength() const {
  if (shown_.All()) return offsets_.Length(lines_);
  return offsets_.Length(TShownText(lines_, shown_));
}

std::string TOutputPane::ShownText(TTextRange range) const {
  if (shown_.All()) {
    const QByteArray text = ListingText(lines_, range);
    return std::string(text.constData(), static_cast<std::size_t>(text.size()));
  }
  std::string text;
  for (std::optional<std::size_t> line = range.from.line; line && *line <= range.to.line;
       line = shown_.After(*line)) {
    if (!shown_.Shown(*line)) continue;
    const QString whole = Utf8String(lines_.Text(*line));
    const int from = *line == range.from.line ? std::min<int>(range.from.column, whole.size()) : 0;
    const int to = *line == range.to.line ? std::min<int>(range.to.column, whole.size())
                                          : static_cast<int>(whole.size());
    text += whole.mid(from, std::max(0, to - from)).toStdString();
    if (*line != range.to.line && shown_.After(*line)) text += '\n';
  }
  return text;
}

bool TOutputPane::IsLastShown(std::size_t line) const {
  if (shown_.All()) return line + 1 >= lines_.Count();
  return !shown_.After(line).has_value();
}

void TOutputPane::AnnounceTextChange() {
  // Lines added are told by where they are in the text, which only holds while every line is
  // shown; otherwise that what is shown changed.
  const bool tell = QAccessible::isActive();
  std::vector<TTextNotice> notices = notices_.Take(lines_, tell && shown_.All());
  if (tell && !shown_.All()) notices = {TTextNotice{TTextNotice::TKind::kShownChanged, 0, {}}};
  NotifyTextChanged(*this, notices);
}

std::optional<std::size_t> TOutputPane::FoldTarget(std::size_t line, bool folded) const {
  if (line >= lines_.Count() || shown_.Filtering()) return std::nullopt;
  if (!folded) {
    // Unfolding is of a folded folder's own line.
    const auto span = spans_.SpanOf(line);
    if (span && shown_.Folded(*span)) return span;
    return std::nullopt;
  }
  // Folding is of the folder whose line it is, or else of the nearest around it still open.
  if (const auto own = spans_.SpanOf(line); own && spans_.Foldable(*own) && !shown_.Folded(*own)) {
    return own;
  }
  // The heading, which has no marker to unfold it by, folds only from its own line.
  auto span = spans_.Holding(line);
  if (span && spans_.Spans()[*span].line == line) span = spans_.Parent(*span);
  while (span && shown_.Folded(*span)) span = spans_.Parent(*span);
  if (span && !spans_.Parent(*span)) return std::nullopt;
  return span;
}

void TOutputPane::SetFolded(std::size_t line, bool folded) {
  const auto span = FoldTarget(line, folded);
  if (!span) return;
  const std::size_t top = FirstVisibleLine();
  if (folded) {
    const std::optional<TTextNotice> notice = FoldNotice(*span, TTextNotice::TKind::kRemoved);
    shown_.SetFolded(*span, true);
    ShownChanged(top, notice);
  } else {
    shown_.SetFolded(*span, false);
    offsets_.Reset();  // the notice's offset is in the text as it is now
    ShownChanged(top, FoldNotice(*span, TTextNotice::TKind::kInserted));
  }
}

// What a reader is told of a folder's lines shown or hidden, with every line shown as it is
// unfolded: their text, while it is small, as lines added are told; otherwise only that what is
// shown changed.
std::optional<TTextNotice> TOutputPane::FoldNotice(std::size_t span,
                                                   TTextNotice::TKind kind) const {
  if (!QAccessible::isActive()) return std::nullopt;
  const std::size_t line = spans_.Spans()[span].line;
  const std::size_t end = spans_.End(span);
  if (end - line - 1 > TTextNotices::kToldLines) return std::nullopt;
  const auto last = shown_.Before(end);
  if (!last || *last <= line) return std::nullopt;
  const TTextPosition from{line, TTextPosition::kLineEnd};
  return TTextNotice{kind, OffsetOf(from),
                     QString::fromStdString(ShownText({from, {*last, TTextPosition::kLineEnd}}))};
}

void TOutputPane::SetAllFolded(bool folded) {
  if (shown_.Filtering() || (!folded && !shown_.AnyFolded())) return;
  const std::size_t top = FirstVisibleLine();
  shown_.SetAllFolded(folded);
  ShownChanged(top);
}

void TOutputPane::ShownChanged(std::size_t top, std::optional<TTextNotice> notice) {
  layout_.ShownChanged();
  offsets_.Reset();
  // A caret or anchor on a line now hidden goes to the end of the folder line that hides it.
  const auto onShown = [this](TTextPosition position) {
    if (shown_.All() || shown_.Filtering() || shown_.Shown(position.line)) return position;
    return Clamped(lines_, {shown_.LineAt(shown_.IndexOf(position.line)), TTextPosition::kLineEnd});
  };
  anchor_ = onShown(anchor_);
  caret_ = onShown(caret_);
  UpdateScrollBar();
  const std::size_t index = shown_.All() ? top : shown_.IndexOf(top);
  verticalScrollBar()->setValue(static_cast<int>(std::min<std::size_t>(index, INT_MAX)));
  viewport()->update();
  if (QAccessible::isActive()) {
    NotifyTextChanged(*this,
                      {notice.value_or(TTextNotice{TTextNotice::TKind::kShownChanged, 0, {}})});
    NotifySelectionChanged(*this, true);
  }
}

// The find bar's filter grew, came or went.
void TOutputPane::FilterChanged() {
  const bool was = shown_.Filtering();
  const bool grew =
      was && find_.FilterLines() != nullptr && filterShown_ == find_.FilterGeneration();
  shown_.SetFilter(find_.FilterLines());
  filterShown_ = find_.FilterGeneration();
  if (grew) {
    // Lines kept are only ever added after those there were: what is known of them stands.
    layout_.ShownChanged();
    UpdateScrollBar();
    viewport()->update();
  } else if (!was && shown_.Filtering()) {
    ShownChanged(0);
  } else if (was && !shown_.Filtering()) {
    // Back in the whole listing at the line the caret is on, unfolded if need be.
    shown_.Reveal(caret_.line);
    ShownChanged(FirstVisibleLine());
    ScrollTo(caret_, true);
  } else {
    ShownChanged(0);
  }
}

bool TOutputPane::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::Leave && hoverFolder_) {
    hoverFolder_.reset();
    viewport()->update();
  }
  return QAbstractScrollArea::viewportEvent(event);
}

void TOutputPane::UpdateHover(QPointF point) {
  std::optional<std::size_t> folder;
  if (!shown_.Filtering()) {
    const TTextPosition at = HitTest(point);
    const auto span = spans_.SpanOf(at.line);
    if (span && spans_.Foldable(*span)) folder = at.line;
  }
  if (folder == hoverFolder_) return;
  hoverFolder_ = folder;
  viewport()->update();
}

std::optional<std::size_t> TOutputPane::MarkerAt(QPointF point) {
  if (shown_.Filtering()) return std::nullopt;
  for (const TLayoutCache::TViewLine& shown : Layout().View(FirstVisibleLine())) {
    const auto span = spans_.SpanOf(shown.line);
    if (!span || !spans_.Foldable(*span)) continue;
    const QRectF box = FoldMarkerRect(*shown.laidOut, QPointF(kMargin, shown.top));
    if (box.adjusted(-1, -1, 1, 1).contains(point)) return shown.line;
  }
  return std::nullopt;
}

QString TOutputPane::SelectedText() const {
  return Copied([](const TClipboardController& clipboard, const TTextRange& range) {
    return clipboard.Text(range);
  });
}

QString TOutputPane::SelectedHtml() const {
  return Copied([](const TClipboardController& clipboard, const TTextRange& range) {
    return clipboard.Html(range);
  });
}

void TOutputPane::Copy() const {
  Copied([](const TClipboardController& clipboard, const TTextRange& range) {
    clipboard.Copy(range);
  });
}

void TOutputPane::PlaceFindBar() {
  const QRect area = viewport()->geometry();
  findBar_->setGeometry(area.left(), area.bottom() + 1, area.width(),
                        findBar_->sizeHint().height());
}

void TOutputPane::SetFindAllowed(bool allowed) {
  findAllowed_ = allowed;
  if (!allowed && findBar_->isVisible()) findBar_->Close();
}

void TOutputPane::OpenFindBar() {
  if (!findAllowed_) return;
  setViewportMargins(0, 0, 0, findBar_->sizeHint().height());
  PlaceFindBar();
  findBar_->Open();
  UpdateScrollBar();
  viewport()->update();
}

void TOutputPane::CloseFindBar() {
  find_.Stop();
  // The filter goes with the bar: no lines stay hidden by a text no longer shown.
  if (findBar_->Filter()) findBar_->SetFilter(false);
  setViewportMargins(0, 0, 0, 0);
  setFocus(Qt::OtherFocusReason);
  UpdateScrollBar();
  viewport()->update();
}

void TOutputPane::Find(bool forward) {
  const TTextRange selection = Selection();
  StartSearch(forward, forward ? selection.to : selection.from);
}

void TOutputPane::StartSearch(bool forward, TTextPosition from) {
  find_.Stop();
  if (!findAllowed_) return;
  if (!findBar_->isVisible()) OpenFindBar();
  viewport()->update();  // the marks of the matches in view follow the text
  find_.Start(forward, from);
}
