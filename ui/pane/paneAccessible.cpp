// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
#include "paneAccessible.h"

#include <QTextBoundaryFinder>
#include <QWidget>
#include <algorithm>
#include <climits>

#include "listingWriter.h"
#include "outputPane.h"
#include "utf8Text.h"

// The role is EditableText, while state() below marks the text read-only and not editable.
TPaneAccessible::TPaneAccessible(TOutputPane* pane)
    : QAccessibleWidget(pane, QAccessible::EditableText) {}

TOutputPane* TPaneAccessible::Pane() const { return static_cast<TOutputPane*>(widget()); }

// Clamps a size_t offset to Qt's int range, so an offset of 3,000,000,000 reads as INT_MAX
// (2,147,483,647).
int TPaneAccessible::Offset(std::size_t offset) const {
  return static_cast<int>(std::min<std::size_t>(offset, INT_MAX));
}

// Hands out this object itself as the text interface; any other interface comes from
// QAccessibleWidget.
void* TPaneAccessible::interface_cast(QAccessible::InterfaceType type) {
  if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
  return QAccessibleWidget::interface_cast(type);
}

QAccessible::State TPaneAccessible::state() const {
  QAccessible::State state = QAccessibleWidget::state();
  state.readOnly = true;
  state.editable = false;
  state.multiLine = true;
  state.selectableText = true;
  return state;
}

// The pane keeps a single selection, so only index 0 exists; any other index, or an empty
// selection, reports 0 to 0. Selection() is ordered, so the start is never after the end.
void TPaneAccessible::selection(int selectionIndex, int* startOffset, int* endOffset) const {
  *startOffset = *endOffset = 0;
  if (selectionIndex != 0 || !Pane()->HasSelection()) return;
  const TTextRange range = Pane()->Selection();
  *startOffset = Offset(Pane()->OffsetOf(range.from));
  *endOffset = Offset(Pane()->OffsetOf(range.to));
}

int TPaneAccessible::selectionCount() const { return Pane()->HasSelection() ? 1 : 0; }

// Replaces the one selection rather than adding a second, because the pane holds only one.
void TPaneAccessible::addSelection(int startOffset, int endOffset) {
  setSelection(0, startOffset, endOffset);
}

// Collapses the selection onto the caret, so the caret stays where it was.
void TPaneAccessible::removeSelection(int selectionIndex) {
  if (selectionIndex != 0) return;
  Pane()->SetSelection(Pane()->Caret(), Pane()->Caret());
}

// Negative offsets are clamped to 0 here; SetSelection clamps offsets past the end. startOffset
// becomes the anchor and endOffset the caret, so the caret lands at endOffset.
void TPaneAccessible::setSelection(int selectionIndex, int startOffset, int endOffset) {
  if (selectionIndex != 0) return;
  const auto at = [this](int offset) {
    return Pane()->PositionAtOffset(static_cast<std::size_t>(std::max(0, offset)));
  };
  Pane()->SetSelection(at(startOffset), at(endOffset));
}

int TPaneAccessible::cursorPosition() const { return Offset(Pane()->OffsetOf(Pane()->Caret())); }

// Collapses the selection at `position`, and SetSelection scrolls that position into view.
void TPaneAccessible::setCursorPosition(int position) {
  const TTextPosition at =
      Pane()->PositionAtOffset(static_cast<std::size_t>(std::max(0, position)));
  Pane()->SetSelection(at, at);
}

int TPaneAccessible::characterCount() const { return Offset(Pane()->TextLength()); }

// The start is clamped to [0, count], and a negative end means the end of the text. The span is
// then cut to kTextLimit units without overflowing int: with start 100 and a count of 40,000,000,
// the end becomes 100 + 16,777,216 = 16,777,316.
QString TPaneAccessible::text(int startOffset, int endOffset) const {
  const int count = characterCount();
  startOffset = std::clamp(startOffset, 0, count);
  endOffset = std::clamp(endOffset < 0 ? count : endOffset, startOffset, count);
  endOffset = std::min(endOffset, startOffset + std::min(kTextLimit, INT_MAX - startOffset));
  if (startOffset == endOffset) return {};
  const TTextPosition from = Pane()->PositionAtOffset(static_cast<std::size_t>(startOffset));
  const TTextPosition to = Pane()->PositionAtOffset(static_cast<std::size_t>(endOffset));
  // ShownText returns UTF-8, which fromStdString decodes.
  return QString::fromStdString(Pane()->ShownText({from, to}));
}

// An offset outside [0, count) gives empty text, with both offsets at the clamped offset.
// NoBoundary gives the whole text, capped by text().
QString TPaneAccessible::Around(int offset, QAccessible::TextBoundaryType boundaryType,
                                int* startOffset, int* endOffset) const {
  const int count = characterCount();
  *startOffset = *endOffset = std::clamp(offset, 0, count);
  if (offset < 0 || offset >= count) return {};
  if (boundaryType == QAccessible::NoBoundary) {
    *startOffset = 0;
    *endOffset = count;
    return text(0, count);
  }
  const TOutputPane* pane = Pane();
  const TTextPosition at = pane->PositionAtOffset(static_cast<std::size_t>(offset));
  // The offset of the line's first character, which turns the columns within the line into offsets
  // within the text.
  const int lineStart = Offset(pane->OffsetOf({at.line, 0}));
  // The line with its break: that is where a line, a paragraph or a sentence of the listing ends.
  QString line = Utf8String(pane->Lines().Text(at.line));
  if (!pane->IsLastShown(at.line)) line += QLatin1Char('\n');
  int start = 0;
  int end = static_cast<int>(line.size());
  // Char and word units come from QTextBoundaryFinder within the line; sentence, line and
  // paragraph units are the whole line with its break.
  if (boundaryType == QAccessible::CharBoundary || boundaryType == QAccessible::WordBoundary) {
    QTextBoundaryFinder finder(boundaryType == QAccessible::CharBoundary
                                   ? QTextBoundaryFinder::Grapheme
                                   : QTextBoundaryFinder::Word,
                               line);
    // For "foo bar\n" at column 5, as a word: 5 is not a boundary, so start is 4 and the next
    // boundary is 7, giving "bar". At column 3, a boundary, start is 3 and end is 4, giving " ".
    finder.setPosition(at.column);
    start = finder.isAtBoundary() ? at.column : static_cast<int>(finder.toPreviousBoundary());
    finder.setPosition(at.column);
    end = static_cast<int>(finder.toNextBoundary());
    // A finder with no boundary before or after returns -1, so the unit then runs to the line's
    // start or end.
    if (start < 0) start = 0;
    if (end < 0) end = static_cast<int>(line.size());
  }
  *startOffset = lineStart + start;
  *endOffset = lineStart + end;
  return line.mid(start, end - start);
}

QString TPaneAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                      int* startOffset, int* endOffset) const {
  return Around(offset, boundaryType, startOffset, endOffset);
}

// An offset at or past the end counts as the end of the text, so the unit before is the last one.
// Otherwise this takes the unit holding the offset and returns the unit holding the position just
// before it. There is nothing before offset 0.
QString TPaneAccessible::textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                          int* startOffset, int* endOffset) const {
  int start = 0;
  int end = 0;
  Around(std::min(offset, characterCount()), boundaryType, &start, &end);
  if (offset >= characterCount()) start = characterCount();
  if (start == 0 || boundaryType == QAccessible::NoBoundary) {
    *startOffset = *endOffset = 0;
    return {};
  }
  return Around(start - 1, boundaryType, startOffset, endOffset);
}

// Returns the unit that begins where the unit holding `offset` ends, or empty text at the end of
// the text.
QString TPaneAccessible::textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                         int* startOffset, int* endOffset) const {
  int start = 0;
  int end = 0;
  Around(offset, boundaryType, &start, &end);
  if (end >= characterCount() || boundaryType == QAccessible::NoBoundary) {
    *startOffset = *endOffset = characterCount();
    return {};
  }
  return Around(end, boundaryType, startOffset, endOffset);
}

// The pane gives viewport coordinates, or an empty rectangle when the line is out of view; Qt
// wants screen coordinates.
QRect TPaneAccessible::characterRect(int offset) const {
  TOutputPane* pane = Pane();
  const QRect rect = pane->CharacterRect(pane->PositionAtOffset(static_cast<std::size_t>(offset)));
  if (rect.isEmpty()) return {};
  return QRect(pane->viewport()->mapToGlobal(rect.topLeft()), rect.size());
}

// Returns -1 for a point outside the viewport or for an empty pane.
int TPaneAccessible::offsetAtPoint(const QPoint& point) const {
  TOutputPane* pane = Pane();
  const QPoint local = pane->viewport()->mapFromGlobal(point);
  if (!pane->viewport()->rect().contains(local) || pane->LineCount() == 0) return -1;
  return Offset(pane->OffsetOf(pane->HitTest(local)));
}

// Only the start is scrolled into view, without centring.
void TPaneAccessible::scrollToSubstring(int startIndex, int) {
  Pane()->ScrollTo(Pane()->PositionAtOffset(static_cast<std::size_t>(std::max(0, startIndex))));
}

// Each line has one colour and one weight, so a run of attributes is a line.
QString TPaneAccessible::attributes(int offset, int* startOffset, int* endOffset) const {
  const TOutputPane* pane = Pane();
  *startOffset = *endOffset = 0;
  // The run is the offset's whole line, from column 0 to kLineEnd. The size is the zoomed font's,
  // and the background is always white, as the pane paints it.
  if (pane->LineCount() == 0 || offset < 0) return {};
  const TTextPosition at = pane->PositionAtOffset(static_cast<std::size_t>(offset));
  *startOffset = Offset(pane->OffsetOf({at.line, 0}));
  *endOffset = Offset(pane->OffsetOf({at.line, TTextPosition::kLineEnd}));
  const auto& attributes = pane->Lines().Attributes(at.line);
  const QFont font = pane->TextFont();
  QString result =
      QStringLiteral("font-family:\"%1\";font-size:%2pt;").arg(font.family()).arg(font.pointSize());
  if (attributes.bold) result += QStringLiteral("font-weight:700;");
  result += QStringLiteral("color:rgb(%1,%2,%3);background-color:rgb(255,255,255);")
                .arg(attributes.color.red)
                .arg(attributes.color.green)
                .arg(attributes.color.blue);
  return result;
}

// Matches only the class name "TOutputPane". Returning null lets Qt go on to its other factories.
QAccessibleInterface* PaneAccessibleFactory(const QString& className, QObject* object) {
  if (className == QLatin1String("TOutputPane") && object && object->isWidgetType()) {
    // QAccessible takes it into its cache and deletes it with the pane.
    return new TPaneAccessible(static_cast<TOutputPane*>(object));
  }
  return nullptr;
}

// Offsets are clamped to INT_MAX, as Offset does. A cursor event is sent only when the caret
// moved; the selection event, carrying the caret, is always sent.
void NotifySelectionChanged(TOutputPane& pane, bool caretMoved) {
  const auto offset = [&pane](TTextPosition position) {
    return static_cast<int>(std::min<std::size_t>(pane.OffsetOf(position), INT_MAX));
  };
  const int caret = offset(pane.Caret());
  if (caretMoved) {
    QAccessibleTextCursorEvent moved(&pane, caret);
    QAccessible::updateAccessibility(&moved);
  }
  const TTextRange selection = pane.Selection();
  QAccessibleTextSelectionEvent selected(&pane, offset(selection.from), offset(selection.to));
  selected.setCursorPosition(caret);
  QAccessible::updateAccessibility(&selected);
}

// Sends one event per notice, in order. A removal or insertion carries its text at its clamped
// position; a change in the lines shown carries no offsets, just VisibleDataChanged.
void NotifyTextChanged(TOutputPane& pane, const std::vector<TTextNotice>& notices) {
  for (const TTextNotice& notice : notices) {
    const auto position = static_cast<int>(std::min<std::size_t>(notice.position, INT_MAX));
    switch (notice.kind) {
      case TTextNotice::TKind::kRemoved: {
        QAccessibleTextRemoveEvent removed(&pane, position, notice.text);
        QAccessible::updateAccessibility(&removed);
        break;
      }
      case TTextNotice::TKind::kInserted: {
        QAccessibleTextInsertEvent inserted(&pane, position, notice.text);
        QAccessible::updateAccessibility(&inserted);
        break;
      }
      case TTextNotice::TKind::kShownChanged: {
        QAccessibleEvent changed(&pane, QAccessible::VisibleDataChanged);
        QAccessible::updateAccessibility(&changed);
        break;
      }
    }
  }
}
