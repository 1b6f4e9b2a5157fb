// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
// UTF-8 bytes against UTF-16 columns, and the pane's text seen as one string by offset.
#include <gtest/gtest.h>

#include <QString>
#include <string>
#include <vector>

#include "characterCases.h"
#include "lineOffsets.h"
#include "lineStore.h"
#include "utf8Text.h"

namespace {

// Every column of `text` maps to the bytes that make up that much of `string`, and back.
void ExpectColumnsAgree(const std::string& text, const QString& string) {
  ASSERT_EQ(Utf16Length(text), static_cast<std::size_t>(string.size())) << text;
  for (qsizetype column = 0; column <= string.size(); ++column) {
    if (column > 0 && string[column - 1].isHighSurrogate()) continue;  // inside a pair
    const std::size_t bytes = ByteOffsetOfColumn(text, static_cast<std::size_t>(column));
    EXPECT_EQ(Utf8String(std::string_view(text).substr(0, bytes)), string.left(column))
        << text << " column " << column;
    EXPECT_EQ(ColumnOfByteOffset(text, bytes), static_cast<std::size_t>(column));
  }
  EXPECT_EQ(ByteOffsetOfColumn(text, 1000), text.size());
}

// The pane's columns read UTF-8 as Qt does, on every row of the character table: each byte of no
// well-formed sequence is one replacement character. Each row alone, between ASCII letters, and
// before a Chinese character, where a sequence cut short meets a lead byte.
TEST(Utf8TextTest, ColumnsAgreeWithQtOnEveryCharacterCase) {
  for (const kestrova::testing::TCharacterCase& c : kestrova::testing::CharacterCases()) {
    SCOPED_TRACE(c.what);
    for (const std::string& text :
         {c.raw, "x" + c.raw + "y", c.raw + "中", c.shown, "├(1)" + c.shown}) {
      const QString qt = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
      // Qt drops a byte order mark at the very start of what it reads; the pane keeps it.
      const bool markFirst = text.starts_with("\xEF\xBB\xBF");
      EXPECT_EQ(Utf8String(text), markFirst ? QChar(0xFEFF) + qt : qt);
      ExpectColumnsAgree(text, Utf8String(text));
    }
  }
}

TEST(LineOffsetsTest, MatchesTheJoinedText) {
  // Enough lines for several blocks of the index, some empty, some wide.
  TLineStore store;
  QString joined;
  for (int i = 0; i < 300; ++i) {
    const std::string text =
        i % 7 == 0 ? "" : (i % 3 == 0 ? "├文件夹😀" : "file-") + std::to_string(i);
    store.Append(text, {});
    if (i > 0) joined += QLatin1Char('\n');
    joined += QString::fromStdString(text);
  }
  TLineOffsets offsets;
  EXPECT_EQ(offsets.Length(store), static_cast<std::size_t>(joined.size()));
  // Asked out of order, as a screen reader jumps about.
  for (const std::size_t line : {250u, 3u, 0u, 299u, 64u, 128u, 127u}) {
    const std::size_t offset = offsets.OffsetOf(store, line);
    EXPECT_EQ(joined.left(static_cast<qsizetype>(offset)).count(QLatin1Char('\n')),
              static_cast<qsizetype>(line));
    EXPECT_TRUE(offset == 0 || joined[static_cast<qsizetype>(offset) - 1] == QLatin1Char('\n'));
  }
  for (std::size_t offset = 0; offset <= static_cast<std::size_t>(joined.size()); offset += 7) {
    const TTextPosition at = offsets.PositionAt(store, offset);
    EXPECT_EQ(offsets.OffsetOf(store, at.line) + static_cast<std::size_t>(at.column), offset);
  }
  const TTextPosition end = offsets.PositionAt(store, 1'000'000);
  EXPECT_EQ(end.line, 299u);
  EXPECT_EQ(end.column, static_cast<int>(Utf16Length(store.Text(299))));
}

TEST(LineOffsetsTest, FollowsAppendsAndReset) {
  TLineStore store;
  TLineOffsets offsets;
  for (int i = 0; i < 100; ++i) store.Append("ab", {});
  EXPECT_EQ(offsets.Length(store), 299u);
  for (int i = 0; i < 100; ++i) store.Append("文", {});
  EXPECT_EQ(offsets.Length(store), 299u + 200u);
  EXPECT_EQ(offsets.OffsetOf(store, 150), 300u + 100u);
  store.Clear();
  offsets.Reset();
  store.Append("xyz", {});
  EXPECT_EQ(offsets.Length(store), 3u);
  EXPECT_EQ(offsets.PositionAt(store, 2), (TTextPosition{0, 2}));
}

}  // namespace
