// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
// Names as raw bytes and as they are shown: the rule of which characters are escaped, at the edges
// of every range (the default ignorables, and those of them that are kept), the flags whose tags
// are kept, and how bytes that are not well-formed UTF-8 are read. The listing's display,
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
      {"isolates", "x\u2066\u2067\u2068\u2069y",
       "x\\xE2\\x81\\xA6\\xE2\\x81\\xA7\\xE2\\x81\\xA8\\xE2\\x81\\xA9y"},
      {"byte order mark", "\uFEFE\uFEFF\uFF00", "\uFEFE\\xEF\\xBB\\xBF\uFF00"},
      {"byte order mark first", "\uFEFFinvoice", "\\xEF\\xBB\\xBFinvoice"},

      // Every default ignorable is escaped, at the edges of each of its ranges: they draw nothing,
      // or a blank, where they are not understood.
      {"soft hyphen", "\u00AC\u00AD\u00AE", "\u00AC\\xC2\\xAD\u00AE"},
      {"combining grapheme joiner", "e\u034E\u034F\u0350", "e\u034E\\xCD\\x8F\u0350"},
      {"hangul fillers", "\u115E\u115F\u1160\u1161", "\u115E\\xE1\\x85\\x9F\\xE1\\x85\\xA0\u1161"},
      {"khmer inherent vowels", "\u17B3\u17B4\u17B5\u17B6",
       "\u17B3\\xE1\\x9E\\xB4\\xE1\\x9E\\xB5\u17B6"},
      // The Mongolian free variation selectors are kept, the vowel separator between them is not.
      {"mongolian selectors around the vowel separator", "\u180A\u180B\u180D\u180E\u180F\u1810",
       "\u180A\u180B\u180D\\xE1\\xA0\\x8E\u180F\u1810"},
      {"word joiner to nominal digit shapes", "\u205F\u2060\u2064\u2065\u206F\u2070",
       "\u205F\\xE2\\x81\\xA0\\xE2\\x81\\xA4\\xE2\\x81\\xA5\\xE2\\x81\\xAF\u2070"},
      {"hangul filler", "\u3163\u3164\u3165", "\u3163\\xE3\\x85\\xA4\u3165"},
      {"variation selectors", "\u2764\uFDFF\uFE00\uFE0F\uFE10", "\u2764\uFDFF\uFE00\uFE0F\uFE10"},
      {"halfwidth hangul filler", "\uFF9F\uFFA0\uFFA1", "\uFF9F\\xEF\\xBE\\xA0\uFFA1"},
      {"reserved before the specials", "\uFFEF\uFFF0\uFFF8\uFFF9",
       "\uFFEF\\xEF\\xBF\\xB0\\xEF\\xBF\\xB8\uFFF9"},
      {"shorthand format controls", "\U0001BC9F\U0001BCA0\U0001BCA3\U0001BCA4",
       "\U0001BC9F\\xF0\\x9B\\xB2\\xA0\\xF0\\x9B\\xB2\\xA3\U0001BCA4"},
      {"musical format controls", "\U0001D172\U0001D173\U0001D17A\U0001D17B",
       "\U0001D172\\xF0\\x9D\\x85\\xB3\\xF0\\x9D\\x85\\xBA\U0001D17B"},
      {"tag plane up to the tags", "\U000DFFFF\U000E0000\U000E0001\U000E001F\U000E0020",
       "\U000DFFFF\\xF3\\xA0\\x80\\x80\\xF3\\xA0\\x80\\x81\\xF3\\xA0\\x80\\x9F"
       "\\xF3\\xA0\\x80\\xA0"},
      {"tags up to the variation selectors", "\U000E007F\U000E0080\U000E00FF\U000E0100",
       "\\xF3\\xA0\\x81\\xBF\\xF3\\xA0\\x82\\x80\\xF3\\xA0\\x83\\xBF\U000E0100"},
      // Variation selectors 17 to 256 choose an ideograph's form; the rest of the tag plane is
      // escaped.
      {"ideographic variation selectors",
       "葛\U000E0100|葛\U000E01EF\U000E01F0|\U000E0FFF\U000E1000",
       "葛\U000E0100|葛\U000E01EF\\xF3\\xA0\\x87\\xB0|\\xF3\\xA0\\xBF\\xBF\U000E1000"},
      {"invisible operators in a name", "a\u2063b|invoice\u2062.pdf",
       "a\\xE2\\x81\\xA3b|invoice\\xE2\\x81\\xA2.pdf"},
      {"emoji joined and coloured", "\U0001F468\u200D\U0001F469 \u2764\uFE0F",
       "\U0001F468\u200D\U0001F469 \u2764\uFE0F"},
      // Tags are shown only in the sequences that draw a flag of their own: England, Scotland,
      // Wales.
      {"flag of england", "\U0001F3F4\U000E0067\U000E0062\U000E0065\U000E006E\U000E0067\U000E007F",
       "\U0001F3F4\U000E0067\U000E0062\U000E0065\U000E006E\U000E0067\U000E007F"},
      {"flag of wales", "\U0001F3F4\U000E0067\U000E0062\U000E0077\U000E006C\U000E0073\U000E007F",
       "\U0001F3F4\U000E0067\U000E0062\U000E0077\U000E006C\U000E0073\U000E007F"},
      // Any other flag draws as a black flag, its tags unseen: they could hide a difference.
      {"flag that is no recommended sequence",
       "\U0001F3F4\U000E0075\U000E0073\U000E0074\U000E0078\U000E007F",
       "\U0001F3F4\\xF3\\xA0\\x81\\xB5\\xF3\\xA0\\x81\\xB3\\xF3\\xA0\\x81\\xB4\\xF3\\xA0\\x81\\xB8"
       "\\xF3\\xA0\\x81\\xBF"},
      {"tags without their flag", "a\U000E0062b", "a\\xF3\\xA0\\x81\\xA2b"},
      {"flag cut short", "\U0001F3F4\U000E0067\U000E0062\U000E0065\U000E006E\U000E0067x",
       "\U0001F3F4\\xF3\\xA0\\x81\\xA7\\xF3\\xA0\\x81\\xA2\\xF3\\xA0\\x81\\xA5\\xF3\\xA0\\x81\\xAE"
       "\\xF3\\xA0\\x81\\xA7x"},
      {"flag then a tag",
       "\U0001F3F4\U000E0067\U000E0062\U000E0065\U000E006E\U000E0067\U000E007F\U000E0062",
       "\U0001F3F4\U000E0067\U000E0062\U000E0065\U000E006E\U000E0067\U000E007F"
       "\\xF3\\xA0\\x81\\xA2"},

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
