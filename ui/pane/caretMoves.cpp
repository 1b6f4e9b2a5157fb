// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
#include "caretMoves.h"

#include <QKeyEvent>
#include <QKeySequence>
#include <QString>
#include <algorithm>

#include "utf8Text.h"

std::optional<TKeyStep> StepForKey(const QKeyEvent& key) {
  struct TBinding {
    QKeySequence::StandardKey move;
    QKeySequence::StandardKey select;
    TCaretStep step;
  };
  static constexpr TBinding kBindings[] = {
      {QKeySequence::MoveToNextChar, QKeySequence::SelectNextChar, TCaretStep::kNextChar},
      {QKeySequence::MoveToPreviousChar, QKeySequence::SelectPreviousChar,
       TCaretStep::kPreviousChar},
      {QKeySequence::MoveToNextWord, QKeySequence::SelectNextWord, TCaretStep::kNextWord},
      {QKeySequence::MoveToPreviousWord, QKeySequence::SelectPreviousWord,
       TCaretStep::kPreviousWord},
      {QKeySequence::MoveToNextLine, QKeySequence::SelectNextLine, TCaretStep::kNextRow},
      {QKeySequence::MoveToPreviousLine, QKeySequence::SelectPreviousLine,
       TCaretStep::kPreviousRow},
      {QKeySequence::MoveToNextPage, QKeySequence::SelectNextPage, TCaretStep::kNextPage},
      {QKeySequence::MoveToPreviousPage, QKeySequence::SelectPreviousPage,
       TCaretStep::kPreviousPage},
      {QKeySequence::MoveToStartOfLine, QKeySequence::SelectStartOfLine, TCaretStep::kStartOfRow},
      {QKeySequence::MoveToEndOfLine, QKeySequence::SelectEndOfLine, TCaretStep::kEndOfRow},
      {QKeySequence::MoveToStartOfDocument, QKeySequence::SelectStartOfDocument,
       TCaretStep::kStartOfText},
      {QKeySequence::MoveToEndOfDocument, QKeySequence::SelectEndOfDocument,
       TCaretStep::kEndOfText},
  };
  for (const TBinding& binding : kBindings) {
    if (key.matches(binding.select)) return TKeyStep{binding.step, true};
    if (key.matches(binding.move)) return TKeyStep{binding.step, false};
  }
  return std::nullopt;
}

TCaretMove StepCaret(const TKeyStep& step, const TCaretState& from, const TLineView& lines,
                     TRowMap& rows, int pageLines) {
  const TTextPosition at = Clamped(lines, from.caret);
  const TTextRange selection = Ordered(from.anchor, from.caret);
  const bool dropSelection = !step.extend && from.anchor != from.caret;
  const QString text = Utf8String(lines.Text(at.line));
  const int length = static_cast<int>(text.size());
  const std::optional<std::size_t> next = rows.LineAfter(at.line);
  const std::optional<std::size_t> previous = rows.LineBefore(at.line);
  TTextPosition to = at;
  qreal x = -1;  // kept only by the steps by row
  int scrollLines = 0;
  switch (step.step) {
    case TCaretStep::kNextChar:
      if (dropSelection) {
        to = selection.to;
      } else if (at.column < length) {
        to.column += text.at(at.column).isHighSurrogate() && at.column + 1 < length ? 2 : 1;
      } else if (next) {
        to = {*next, 0};
      }
      break;
    case TCaretStep::kPreviousChar:
      if (dropSelection) {
        to = selection.from;
      } else if (at.column > 0) {
        to.column -= text.at(at.column - 1).isLowSurrogate() && at.column > 1 ? 2 : 1;
      } else if (previous) {
        to = {*previous, LineLength(lines, *previous)};
      }
      break;
    case TCaretStep::kNextWord:
      if (at.column >= length && next) {
        to = {*next, 0};
      } else {
        to.column = NextWordStart(text, at.column);
      }
      break;
    case TCaretStep::kPreviousWord:
      if (at.column == 0 && previous) {
        to = {*previous, LineLength(lines, *previous)};
      } else {
        to.column = PreviousWordStart(text, at.column);
      }
      break;
    case TCaretStep::kNextRow:
    case TCaretStep::kPreviousRow:
    case TCaretStep::kNextPage:
    case TCaretStep::kPreviousPage: {
      const bool byPage =
          step.step == TCaretStep::kNextPage || step.step == TCaretStep::kPreviousPage;
      const bool down = step.step == TCaretStep::kNextRow || step.step == TCaretStep::kNextPage;
      // A page keeps a line of the one before in view.
      const int count = byPage ? std::max(1, pageLines - 1) : 1;
      if (byPage) scrollLines = down ? count : -count;
      x = from.x >= 0 ? from.x : rows.X(at);
      to = rows.RowsAway(at, down ? count : -count, x);
      break;
    }
    case TCaretStep::kStartOfRow:
    case TCaretStep::kEndOfRow:
      to = rows.RowEdge(at, step.step == TCaretStep::kEndOfRow);
      break;
    case TCaretStep::kStartOfText:
      to = {0, 0};
      break;
    case TCaretStep::kEndOfText: {
      const std::size_t last = rows.LineBefore(lines.Count()).value_or(0);
      to = {last, LineLength(lines, last)};
      break;
    }
  }
  to = Clamped(lines, to);
  return {{step.extend ? from.anchor : to, to, x}, scrollLines};
}
