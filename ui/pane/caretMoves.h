// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
#pragma once

#include <QtGlobal>
#include <cstddef>
#include <optional>

#include "lineStore.h"
#include "textSelection.h"

class QKeyEvent;

// Where the keys move the pane's caret, worked out without a widget: the key gives a step, and the
// step, the lines and their rows give the new caret and anchor.

enum class TCaretStep {
  kNextChar,
  kPreviousChar,
  kNextWord,
  kPreviousWord,
  kNextRow,
  kPreviousRow,
  kNextPage,
  kPreviousPage,
  kStartOfRow,
  kEndOfRow,
  kStartOfText,
  kEndOfText,
};

struct TKeyStep {
  TCaretStep step;
  bool extend;  // Shift: the selection grows, the anchor stays
  friend bool operator==(const TKeyStep&, const TKeyStep&) = default;
};

// The step that `key` asks for by the platform's standard keys (the arrows, Ctrl+arrows,
// Home/End, PageUp/PageDown, Ctrl+Home/End, each with Shift to extend); none for any other key.
std::optional<TKeyStep> StepForKey(const QKeyEvent& key);

// The lines shown and the rows that wrapped lines make, which the steps follow: a folded folder's
// lines are stepped over. x is a distance from a row's left edge.
class TRowMap {
 public:
  virtual ~TRowMap() = default;
  // The line shown after (before) `line`; none past the last (before the first).
  virtual std::optional<std::size_t> LineAfter(std::size_t line) = 0;
  virtual std::optional<std::size_t> LineBefore(std::size_t line) = 0;
  // Where `at` is drawn across its row.
  virtual qreal X(TTextPosition at) = 0;
  // The position `rows` rows below (above, when negative) `from`, nearest to `x` across that row;
  // the start or end of the text when it has fewer rows.
  virtual TTextPosition RowsAway(TTextPosition from, int rows, qreal x) = 0;
  // The start or the end of the row that holds `from`.
  virtual TTextPosition RowEdge(TTextPosition from, bool end) = 0;
};

struct TCaretState {
  TTextPosition anchor;
  TTextPosition caret;
  // Where steps by row keep the caret across short lines; negative until the first of them.
  qreal x = -1;
  friend bool operator==(const TCaretState&, const TCaretState&) = default;
};

struct TCaretMove {
  TCaretState state;
  // Lines the view scrolls by with the caret: a page step moves both, so that the caret keeps its
  // place on screen.
  int scrollLines = 0;
  friend bool operator==(const TCaretMove&, const TCaretMove&) = default;
};

// The caret and anchor after `step` from `from`, over `lines` (at least one) and their `rows`, a
// page being `pageLines` lines. A step without Shift drops the selection: by a character, to the
// selection's edge on that side. Characters are stepped over whole, a surrogate pair (an emoji)
// as one; the caret goes past a line's end onto the next line, and words are those of the word
// rule. The caret returned is on the text.
TCaretMove StepCaret(const TKeyStep& step, const TCaretState& from, const TLineView& lines,
                     TRowMap& rows, int pageLines);
