// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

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

// Unicode's data files, as Debian's unicode-data installs them; `make test` installs the package.
const std::string kUnicodeData = "/usr/share/unicode/";

std::string Trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

// The fields of each line of one of Unicode's data files ("0000..001F ; Property # comment"),
// comments and empty lines aside; nothing when the file cannot be read.
std::vector<std::vector<std::string>> DataLines(const std::string& file) {
  std::vector<std::vector<std::string>> lines;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    line = line.substr(0, line.find('#'));
    if (Trimmed(line).empty()) continue;
    std::vector<std::string> fields;
    std::istringstream fieldsIn(line);
    for (std::string field; std::getline(fieldsIn, field, ';');) fields.push_back(Trimmed(field));
    lines.push_back(fields);
  }
  return lines;
}

std::string Utf8(char32_t c) {
  if (c < 0x80) return std::string(1, static_cast<char>(c));
  if (c < 0x800) return {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
  if (c < 0x10000) {
    return {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
            static_cast<char>(0x80 | (c & 0x3F))};
  }
  return {static_cast<char>(0xF0 | (c >> 18)), static_cast<char>(0x80 | ((c >> 12) & 0x3F)),
          static_cast<char>(0x80 | ((c >> 6) & 0x3F)), static_cast<char>(0x80 | (c & 0x3F))};
}

std::string HexEscaped(std::string_view bytes) {
  std::string out;
  for (const char byte : bytes) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    const auto b = static_cast<unsigned char>(byte);
    out += {'\\', 'x', kHex[b >> 4], kHex[b & 15]};
  }
  return out;
}

// Every code point, against Unicode's own list of the default ignorables: escaped are the
// controls, the line and paragraph separators and every default ignorable but the joiners and the
// variation selectors; shown is everything else. Both the rule and the escaper that names go
// through, whose fast paths must agree with it.
TEST(CharacterPolicyTest, EscapesEveryDefaultIgnorableButWhatScriptsNeed) {
  std::vector<bool> ignorable(0x110000);
  for (const auto& fields : DataLines(kUnicodeData + "DerivedCoreProperties.txt")) {
    if (fields.size() < 2 || fields[1] != "Default_Ignorable_Code_Point") continue;
    const std::size_t dots = fields[0].find("..");
    const char32_t first = std::stoul(fields[0].substr(0, dots), nullptr, 16);
    const char32_t last =
        dots == std::string::npos ? first : std::stoul(fields[0].substr(dots + 2), nullptr, 16);
    for (char32_t c = first; c <= last; ++c) ignorable[c] = true;
  }
  ASSERT_TRUE(ignorable[0x200B]) << kUnicodeData
                                 << "DerivedCoreProperties.txt cannot be read: apt-get install "
                                    "unicode-data";
  const auto needed = [](char32_t c) {
    return c == 0x200C || c == 0x200D || (c >= 0x180B && c <= 0x180D) || c == 0x180F ||
           (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xE0100 && c <= 0xE01EF);
  };
  std::vector<std::string> wrong;
  for (char32_t c = 0; c < 0x110000; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    const bool escaped = c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029 ||
                         (ignorable[c] && !needed(c));
    const std::string raw = "a" + Utf8(c) + "b";
    const std::string shown = c == '\\' ? "a\\\\b"
                              : escaped ? "a" + HexEscaped(Utf8(c)) + "b"
                                        : raw;
    if (MustEscape(c) != escaped || DisplayText(raw) != shown || IsPlainText(raw) != !escaped) {
      std::ostringstream name;
      name << "U+" << std::hex << std::uppercase << static_cast<unsigned long>(c);
      wrong.push_back(name.str());
    }
  }
  EXPECT_TRUE(wrong.empty()) << wrong.size() << " code points disagree, the first "
                             << wrong.front();
}

// Every tag sequence that Unicode recommends draws a flag of its own, and is shown whole.
TEST(CharacterPolicyTest, ShowsTheRecommendedFlagsWhole) {
  std::vector<std::string> flags;
  for (const auto& fields : DataLines(kUnicodeData + "emoji/emoji-sequences.txt")) {
    if (fields.size() < 2 || fields[1] != "RGI_Emoji_Tag_Sequence") continue;
    std::string flag;
    std::istringstream codes(fields[0]);
    for (std::string code; codes >> code;) flag += Utf8(std::stoul(code, nullptr, 16));
    flags.push_back(flag);
  }
  ASSERT_FALSE(flags.empty()) << kUnicodeData
                              << "emoji/emoji-sequences.txt cannot be read: apt-get install "
                                 "unicode-data";
  for (const std::string& flag : flags) {
    EXPECT_EQ(DisplayText("x" + flag + ".png"), "x" + flag + ".png");
    EXPECT_TRUE(IsPlainText(flag));
  }
}

// For the shell's $'...' the quote is escaped too; everything else is escaped as for reading.
TEST(EscapedTextTest, ShellQuotingAlsoEscapesTheQuote) {
  std::string quoted;
  AppendEscaped(quoted, "it's a\\b\n\u2028", TEscapeStyle::kShellQuoted);
  EXPECT_EQ(quoted, "it\\'s a\\\\b\\x0A\\xE2\\x80\\xA8");
}

}  // namespace
}  // namespace kestrova
