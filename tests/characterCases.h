// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
// Names as raw bytes and as they are shown: the rule of which characters are escaped, at the edges
// of every range, and how bytes that are not well-formed UTF-8 are read. The listing's display,
// the pane's UTF-16 columns and the path copied as shell text are each checked against every row.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace kestrova::testing {

struct TCharacterCase {
  std::string what;
  std::string raw;
  std::string shown;
};

inline void PrintTo(const TCharacterCase& c, std::ostream* out) { *out << c.what; }

// Rows whose name says a range's edge hold the characters just outside it too, which are kept.
inline const std::vector<TCharacterCase>& CharacterCases() {
  static const std::vector<TCharacterCase> cases = {
      {"plain", "plain name.txt", "plain name.txt"},
      {"empty", "", ""},
      {"other scripts and emoji", "文件夹 ├█ ✓ 😀 é", "文件夹 ├█ ✓ 😀 é"},
      {"highest code point", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
      {"lowest of each length", "\xC2\xA0|\xE0\xA0\x80|\xF0\x90\x80\x80",
       "\xC2\xA0|\xE0\xA0\x80|\xF0\x90\x80\x80"},
      {"either side of the surrogates", "\xED\x9F\xBF|\xEE\x80\x80", "\xED\x9F\xBF|\xEE\x80\x80"},
      // A name's own backslash is doubled, so that "a\x0Ab" never reads as an escape.
      {"backslash", "a\\x0Ab\\", "a\\\\x0Ab\\\\"},
      {"quote", "it's", "it's"},

      // C0 controls and DEL, at both edges.
      {"C0 edges", std::string("\0 \x1F!~\x7F", 6), "\\x00 \\x1F!~\\x7F"},
      {"line breaks and tab", "a\nb\tc\rd", "a\\x0Ab\\x09c\\x0Dd"},
      {"terminal escape", "\x1B[31mred", "\\x1B[31mred"},
      // C1 controls: U+009B is a CSI that some terminals obey; U+00A0 is a character again.
      {"C1 edges",
       "\xC2\x80|\xC2\x9B|\xC2\x9C|\xC2\x9D|\xC2\x9F|\xC2\xA0"
       "end",
       "\\xC2\\x80|\\xC2\\x9B|\\xC2\\x9C|\\xC2\\x9D|\\xC2\\x9F|\xC2\xA0"
       "end"},
      {"arabic letter mark", "\u061B\u061C\u061D", "\u061B\\xD8\\x9C\u061D"},
      // U+200B draws nothing; U+200C and U+200D join scripts and emoji and are kept.
      {"zero width space", "\u200A\u200B\u200C\u200D", "\u200A\\xE2\\x80\\x8B\u200C\u200D"},
      {"direction marks", "\u200E\u200F\u2010", "\\xE2\\x80\\x8E\\xE2\\x80\\x8F\u2010"},
      // U+2028 and U+2029 break a line, then the embeddings and overrides up to U+202E.
      {"line separators to overrides", "\u2027\u2028\u2029\u202A\u202B\u202C\u202D\u202E\u202F",
       "\u2027\\xE2\\x80\\xA8\\xE2\\x80\\xA9\\xE2\\x80\\xAA\\xE2\\x80\\xAB\\xE2\\x80\\xAC"
       "\\xE2\\x80\\xAD\\xE2\\x80\\xAE\u202F"},
      {"override in a name", "photo\u202Egnp.exe", "photo\\xE2\\x80\\xAEgnp.exe"},
      {"line separator in a name", "notes.txt\u2028│  ├(2)passwords.txt",
       "notes.txt\\xE2\\x80\\xA8│  ├(2)passwords.txt"},
      {"word joiner", "\u205F\u2060\u2061", "\u205F\\xE2\\x81\\xA0\u2061"},
      {"isolates", "\u2065\u2066\u2067\u2068\u2069\u206A",
       "\u2065\\xE2\\x81\\xA6\\xE2\\x81\\xA7\\xE2\\x81\\xA8\\xE2\\x81\\xA9\u206A"},
      {"byte order mark", "\uFEFE\uFEFF\uFF00", "\uFEFE\\xEF\\xBB\\xBF\uFF00"},
      {"byte order mark first", "\uFEFFinvoice", "\\xEF\\xBB\\xBFinvoice"},

      // Bytes of no well-formed sequence are escaped one by one.
      {"stray continuations", "\x80x\xBF", "\\x80x\\xBF"},
      {"bytes that never lead", "\xC0|\xC1|\xF5|\xF8|\xFE|\xFF",
       "\\xC0|\\xC1|\\xF5|\\xF8|\\xFE|\\xFF"},
      {"latin-1", "caf\xE9", "caf\\xE9"},
      {"overlong", "\xC0\xAF|\xC1\xBF|\xE0\x80\x80|\xE0\x9F\xBF|\xF0\x8F\xBF\xBF",
       "\\xC0\\xAF|\\xC1\\xBF|\\xE0\\x80\\x80|\\xE0\\x9F\\xBF|\\xF0\\x8F\\xBF\\xBF"},
      {"surrogates", "\xED\xA0\x80|\xED\xBF\xBF", "\\xED\\xA0\\x80|\\xED\\xBF\\xBF"},
      {"above U+10FFFF", "\xF4\x90\x80\x80|\xF5\x80\x80\x80",
       "\\xF4\\x90\\x80\\x80|\\xF5\\x80\\x80\\x80"},
      {"cut short inside", "\xE6\x96x\xF0\x9F\x98y\xC2z", "\\xE6\\x96x\\xF0\\x9F\\x98y\\xC2z"},
      {"cut short by the end", "\xF0\x9F\x98\x80\xF0\x9F\x98", "😀\\xF0\\x9F\\x98"},
      {"two bytes cut short by the end", "\xE4\xB8", "\\xE4\\xB8"},
      {"a lead where a continuation belongs", "\xE4\xB8\xE4\xB8\xAD", "\\xE4\\xB8中"},
  };
  return cases;
}

}  // namespace kestrova::testing
