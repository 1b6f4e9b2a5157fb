// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
// Where each key step takes the pane's caret and anchor, without a widget: characters (a surrogate
// pair whole), words, line ends, the selection dropped or extended, rows and pages with the kept
// x, the start and end of the text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <ostream>
#include <set>
#include <string>

#include "caretMoves.h"

void PrintTo(const TTextPosition& position, std::ostream* out) {
  *out << "{" << position.line << ", " << position.column << "}";
}

namespace {

// Rows as a pane too wide to wrap has them: one a line, x counted in columns; `hidden` lines are
// folded away.
class TOneRowPerLine final : public TRowMap {
 public:
  explicit TOneRowPerLine(const TLineView& lines, std::set<std::size_t> hidden = {})
      : lines_(lines), hidden_(std::move(hidden)) {}

  std::optional<std::size_t> LineAfter(std::size_t line) override {
    for (++line; line < lines_.Count(); ++line) {
      if (!hidden_.contains(line)) return line;
    }
    return std::nullopt;
  }
  std::optional<std::size_t> LineBefore(std::size_t line) override {
    for (line = std::min(line, lines_.Count()); line-- > 0;) {
      if (!hidden_.contains(line)) return line;
    }
    return std::nullopt;
  }

  qreal X(TTextPosition at) override { return at.column; }
  TTextPosition RowsAway(TTextPosition from, int rows, qreal x) override {
    const auto line = static_cast<long long>(from.line) + rows;
    if (line < 0) return {0, 0};
    const std::size_t last = lines_.Count() - 1;
    if (static_cast<std::size_t>(line) > last) return {last, LineLength(lines_, last)};
    const auto to = static_cast<std::size_t>(line);
    return {to, std::min(static_cast<int>(x), LineLength(lines_, to))};
  }
  TTextPosition RowEdge(TTextPosition from, bool end) override {
    return {from.line, end ? LineLength(lines_, from.line) : 0};
  }

 private:
  const TLineView& lines_;
  std::set<std::size_t> hidden_;
};

// In UTF-16 units: line 1 holds an emoji, a surrogate pair, at columns 4 and 5.
void Fill(TLineStore& store) {
  store.Append("/home/me", {});                // 0: 8 long
  store.Append("├(1)😀.txt", {});               // 1: 10 long
  store.Append("│  ├(2)file-000123.txt", {});  // 2: 22 long
  store.Append("", {});                        // 3
  store.Append("└█", {});                      // 4: 2 long
}

struct TStepCase {
  const char* name;
  TKeyStep step;
  TCaretState from;
  TCaretState to;
  int scrollLines = 0;
  int pageLines = 10;
};

void PrintTo(const TStepCase& c, std::ostream* out) { *out << c.name; }

class StepCaretTest : public ::testing::TestWithParam<TStepCase> {};

TEST_P(StepCaretTest, MovesTheCaretAndAnchor) {
  const TStepCase& c = GetParam();
  TLineStore lines;
  Fill(lines);
  TOneRowPerLine rows(lines);
  const TCaretMove move = StepCaret(c.step, c.from, lines, rows, c.pageLines);
  EXPECT_EQ(move.state.anchor, c.to.anchor);
  EXPECT_EQ(move.state.caret, c.to.caret);
  EXPECT_EQ(move.state.x, c.to.x);
  EXPECT_EQ(move.scrollLines, c.scrollLines);
}

using enum TCaretStep;
constexpr int kEnd = TTextPosition::kLineEnd;

// The caret alone, no selection, x not kept.
constexpr TCaretState At(std::size_t line, int column, qreal x = -1) {
  return {{line, column}, {line, column}, x};
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StepCaretTest,
    ::testing::Values(
        // By character; the kept x goes with any step but by row.
        TStepCase{"right a character", {kNextChar, false}, At(0, 0, 5), At(0, 1)},
        TStepCase{"right over an emoji whole", {kNextChar, false}, At(1, 4), At(1, 6)},
        TStepCase{"left over an emoji whole", {kPreviousChar, false}, At(1, 6), At(1, 4)},
        TStepCase{"right at a line's end to the next line", {kNextChar, false}, At(0, 8), At(1, 0)},
        TStepCase{"left at a line's start to the line before",
                  {kPreviousChar, false},
                  At(1, 0),
                  At(0, 8)},
        TStepCase{"right at the text's end stays", {kNextChar, false}, At(4, 2), At(4, 2)},
        TStepCase{"left from past a line's end", {kPreviousChar, false}, At(0, kEnd), At(0, 7)},
        // A selection: dropped at its edge on the step's side, or grown from the caret.
        TStepCase{
            "right drops a selection at its end", {kNextChar, false}, {{0, 5}, {0, 1}}, At(0, 5)},
        TStepCase{"left drops a selection at its start",
                  {kPreviousChar, false},
                  {{0, 1}, {0, 5}},
                  At(0, 1)},
        TStepCase{"shift+right grows it from the caret",
                  {kNextChar, true},
                  {{0, 1}, {0, 5}},
                  {{0, 1}, {0, 6}}},
        TStepCase{
            "shift+left shrinks it", {kPreviousChar, true}, {{0, 1}, {0, 5}}, {{0, 1}, {0, 4}}},
        // By word, and over line ends.
        TStepCase{"ctrl+right to the next word", {kNextWord, false}, At(2, 5), At(2, 7)},
        TStepCase{"ctrl+left to the word's start", {kPreviousWord, false}, At(2, 12), At(2, 7)},
        TStepCase{
            "ctrl+right at a line's end to the next line", {kNextWord, false}, At(2, 22), At(3, 0)},
        TStepCase{"ctrl+left at a line's start to the line before",
                  {kPreviousWord, false},
                  At(3, 0),
                  At(2, 22)},
        // By row: x is where the caret was, and kept across a short line.
        TStepCase{"down keeps the caret's x", {kNextRow, false}, At(0, 3), At(1, 3, 3)},
        TStepCase{"down past an empty line keeps x", {kNextRow, false}, At(3, 0, 7), At(4, 2, 7)},
        TStepCase{
            "up from the first line to its start", {kPreviousRow, false}, At(0, 3), At(0, 0, 3)},
        TStepCase{"shift+down", {kNextRow, true}, At(0, 3), {{0, 3}, {1, 3}, 3}},
        // By page: a page less a line, the view moving by as much.
        TStepCase{"page down", {kNextPage, false}, At(0, 3), At(2, 3, 3), 2, 3},
        TStepCase{"page up", {kPreviousPage, false}, At(4, 1), At(2, 1, 1), -2, 3},
        TStepCase{"a page of a line still moves", {kNextPage, false}, At(0, 0), At(1, 0, 0), 1, 1},
        // The row's and the text's ends.
        TStepCase{"end of the row", {kEndOfRow, false}, At(2, 3), At(2, 22)},
        TStepCase{"start of the row", {kStartOfRow, false}, At(2, 3), At(2, 0)},
        TStepCase{"ctrl+home", {kStartOfText, false}, At(2, 3), At(0, 0)},
        TStepCase{"ctrl+shift+end", {kEndOfText, true}, At(0, 2), {{0, 2}, {4, 2}}}),
    [](const auto& info) {
      std::string name = info.param.name;
      for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name;
    });

}  // namespace

// Lines 2 and 3 folded under line 1, and the last line too: steps across a line's end land on the
// next line shown, and the text ends with the last one shown.
TEST(StepCaretFoldedTest, StepsOverHiddenLines) {
  TLineStore lines;
  Fill(lines);
  TOneRowPerLine rows(lines, {2, 3, 4});
  struct TCase {
    TKeyStep step;
    TCaretState from;
    TTextPosition to;
  };
  const TCase cases[] = {
      {{kNextChar, false}, At(1, 10), {1, 10}},
      {{kNextWord, false}, At(0, 8), {1, 0}},
      {{kPreviousChar, false}, At(1, 0), {0, 8}},
      {{kEndOfText, false}, At(0, 0), {1, 10}},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(StepCaret(c.step, c.from, lines, rows, 10).state.caret, c.to);
  }
  TOneRowPerLine middle(lines, {1, 2});
  EXPECT_EQ(StepCaret({kNextChar, false}, At(0, 8), lines, middle, 10).state.caret,
            (TTextPosition{3, 0}));
  EXPECT_EQ(StepCaret({kPreviousWord, false}, At(3, 0), lines, middle, 10).state.caret,
            (TTextPosition{0, 8}));
}
