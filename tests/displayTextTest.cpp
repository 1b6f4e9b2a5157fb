// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
#include <gtest/gtest.h>

#include "characterCases.h"
#include "characterPolicy.h"
#include "displayText.h"

namespace kestrova {
namespace {

using testing::TCharacterCase;

class DisplayTextTest : public ::testing::TestWithParam<TCharacterCase> {};

TEST_P(DisplayTextTest, ShowsNamesAsOneLineOfText) {
  const TCharacterCase& c = GetParam();
  EXPECT_EQ(DisplayText(c.raw), c.shown);
  // Plain text is what is shown as it is, backslashes aside.
  if (c.raw.find('\\') == std::string::npos) {
    EXPECT_EQ(IsPlainText(c.raw), c.shown == c.raw);
  }
  // Appending adds to what is there.
  std::string line = "├(1)";
  AppendDisplayText(line, c.raw);
  EXPECT_EQ(line, "├(1)" + c.shown);
}

INSTANTIATE_TEST_SUITE_P(Names, DisplayTextTest, ::testing::ValuesIn(testing::CharacterCases()));

// For the shell's $'...' the quote is escaped too; everything else is escaped as for reading.
TEST(EscapedTextTest, ShellQuotingAlsoEscapesTheQuote) {
  std::string quoted;
  AppendEscaped(quoted, "it's a\\b\n\u2028", TEscapeStyle::kShellQuoted);
  EXPECT_EQ(quoted, "it\\'s a\\\\b\\x0A\\xE2\\x80\\xA8");
}

}  // namespace
}  // namespace kestrova
